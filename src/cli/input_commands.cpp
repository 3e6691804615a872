// The panel's input devices: input.
#include <algorithm>
#include <cstdio>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "cli/commands.h"
#include "cli/json_out.h"
#include "cli/messages.h"
#include "desktop/input_devices.h"
#include "device/known_controllers.h"
#include "device/sysfs_hidraw.h"

namespace touch::cli {

// Hidraw node names of the enumerated HID interfaces whose vendor id is a known controller's;
// interfaces of other vendors, and those whose path gives no node name, are left out. Both input
// and map pass these on to find the panel beside the controller.
std::vector<std::string> ControllerNodes(CliContext& ctx) {
  std::vector<std::string> nodes;
  const std::vector<uint16_t> vendors = KnownVendorIds();
  for (const HidInterfaceInfo& info : ctx.transport().Enumerate()) {
    if (std::ranges::find(vendors, info.vendorId) == vendors.end()) continue;
    if (std::string node = HidrawNodeName(info.path); !node.empty()) nodes.push_back(node);
  }
  return nodes;
}

namespace {

std::string Ids(const InputDevice& d) {
  char text[16];
  // Vendor and product id as four hex digits each, e.g. 0x0eef and 0x0001 give "0eef:0001"; nine
  // characters fit the 16-byte buffer.
  std::snprintf(text, sizeof text, "%04x:%04x", d.vendorId, d.productId);
  return text;
}

std::string AxisText(const char* name, const InputAxis& axis) {
  std::string text =
      std::string(name) + " " + std::to_string(axis.minimum) + ".." + std::to_string(axis.maximum);
  // The resolution and size are appended only when AxisMillimetres yields a size, giving e.g. "x
  // 0..4095 (16/mm, ... mm)"; otherwise only the range is shown.
  if (const auto mm = AxisMillimetres(axis)) {
    char size[64];
    std::snprintf(size, sizeof size, " (%d/mm, %.1f mm)", axis.resolution, *mm);
    text += size;
  }
  return text;
}

Json AxisJson(const InputAxis& axis) {
  Json out{{"min", axis.minimum}, {"max", axis.maximum}, {"resolution", axis.resolution}};
  // With no size known the "mm" key is left out rather than written as null.
  if (const auto mm = AxisMillimetres(axis)) out["mm"] = *mm;
  return out;
}

int Input(CliContext& ctx, bool json) {
  // The controller's hidraw nodes let FindPanelInputs prefer the input devices on the same USB
  // device; without them it falls back to touchscreens udev knows.
  std::vector<InputDevice> devices =
      FindPanelInputs(kSysfsRoot, kUdevDataDir, ControllerNodes(ctx));
  // Finding nothing is a failure even with --json: no empty array is printed.
  if (devices.empty()) {
    Fail(
        "No touchscreen input device found: the controller's panel has no input device beside "
        "it and udev knows no touchscreen.");
  }
  const AxisReader reader = EventNodeAxisReader();
  Json listed = Json::array();
  for (InputDevice& d : devices) {
    // Reading the axes fills d.x, d.y and d.contacts; a failure is reported for that device alone
    // and the listing goes on.
    const Status axes = ReadInputAxes(d, reader);
    const char* relation = d.relation == InputRelation::kSameDevice ? "controller" : "touchscreen";
    if (json) {
      Json entry{{"node", d.eventNode},         {"name", JsonText(d.name)}, {"sysfs", d.sysName},
                 {"vid", d.vendorId},           {"pid", d.productId},       {"found", relation},
                 {"touchscreen", d.touchscreen}};
      // An "unknown" reason takes the place of x, y and contacts, which would otherwise hold
      // unread values.
      if (!axes) {
        entry["unknown"] = FailureText(axes.error());
      } else {
        if (d.x) entry["x"] = AxisJson(*d.x);
        if (d.y) entry["y"] = AxisJson(*d.y);
        entry["contacts"] = d.contacts;
      }
      listed.push_back(std::move(entry));
      // JSON entries are only collected here; the whole array is printed once after the loop.
      continue;
    }
    std::cout << d.eventNode << "  " << d.name << "  (" << Ids(d) << ", "
              << (d.relation == InputRelation::kSameDevice ? "beside the controller"
                                                           : "a touchscreen")
              << ")\n";
    if (!axes) {
      std::cout << "  axes unknown: " << FailureText(axes.error()) << "\n";
    } else if (!d.x || !d.y) {
      std::cout << "  no position axes\n";
    } else {
      // A contact count of zero or less is shown as "unknown".
      std::cout << "  " << AxisText("x", *d.x) << "  " << AxisText("y", *d.y) << "  contacts "
                << (d.contacts > 0 ? std::to_string(d.contacts) : std::string("unknown")) << "\n";
    }
  }
  if (json) PrintJson(listed);
  return kExitOk;
}

}  // namespace

void AddInputCommands(CLI::App& app, CliContext& ctx) {
  auto json = std::make_shared<bool>(false);
  AddCommand(app, ctx, "input",
             "Show the panel's input devices: the ones beside the controller on its USB device, "
             "else every touchscreen, with their axes, size and number of contacts",
             "touchctl input --json", [&ctx, json] { return Input(ctx, *json); })
      ->add_flag("--json", *json,
                 "Print an array of {\"node\", \"name\", \"sysfs\", \"vid\", \"pid\", \"found\" "
                 "(controller or touchscreen), \"touchscreen\", \"x\" and \"y\" ({\"min\", "
                 "\"max\", \"resolution\", \"mm\"}), \"contacts\"} (\"unknown\" with the reason "
                 "in place of the axes when the event node cannot be read)");
}

}  // namespace touch::cli
