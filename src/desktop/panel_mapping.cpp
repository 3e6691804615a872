/*
 * Wires the input scan and the session environment into the mapping steps: ChoosePanel scans the
 * fixed sysfs and udev paths, CurrentSession reads environment variables, and MapPanel either
 * hands the work to the supplied X11 mapper or only computes the Wayland desktop's setting.
 */
#include "desktop/panel_mapping.h"

#include <cstdlib>

#include "device/sysfs_hidraw.h"

namespace touch {
namespace {

std::string Env(const char* name) {
  const char* value = std::getenv(name);
  // An unset variable reads as empty, so a test against "" covers both unset and blank.
  return value != nullptr ? value : "";
}

}  // namespace

Result<InputDevice> ChoosePanel(const std::vector<std::string>& hidrawNodes,
                                const std::string& eventNode) {
  const std::vector<InputDevice> found = FindPanelInputs(kSysfsRoot, kUdevDataDir, hidrawNodes);
  if (found.empty()) {
    return Error{.kind = ErrorKind::kNoDevice, .message = {}, .detail = ErrorDetail::kNoPanelInput};
  }
  if (!eventNode.empty()) {
    for (const InputDevice& d : found) {
      if (d.eventNode == eventNode) return d;
    }
    return Error{.kind = ErrorKind::kBadInput,
                 .message = {},
                 .detail = ErrorDetail::kNotPanelInput,
                 .subject = eventNode};
  }
  // FindPanelInputs never mixes relations, so the front entry speaks for all: several siblings of
  // one device yield the lowest event node, while several unrelated touchscreens need an explicit
  // choice.
  if (found.size() > 1 && found.front().relation != InputRelation::kSameDevice) {
    std::vector<std::string> nodes;
    nodes.reserve(found.size());
    for (const InputDevice& d : found) nodes.push_back(d.eventNode);
    return Error{.kind = ErrorKind::kAmbiguous,
                 .message = {},
                 .detail = ErrorDetail::kSeveralPanels,
                 .names = std::move(nodes)};
  }
  return found.front();
}

DesktopSession CurrentSession() {
  DesktopSession s;
  s.wayland = !Env("WAYLAND_DISPLAY").empty() || Env("XDG_SESSION_TYPE") == "wayland";
  s.desktop = Env("XDG_CURRENT_DESKTOP");
  return s;
}

Result<PanelMapping> MapPanel(const InputDevice& panel, const std::string& output,
                              const DesktopSession& session, const X11Mapper& onX11) {
  if (!session.wayland) return onX11(panel.name, output, session.display);
  PanelMapping mapping;
  mapping.desktopSetting =
      WaylandMappingSetting(session.desktop, panel.vendorId, panel.productId, panel.name, output);
  // An empty setting means the desktop is not one a setting is known for; the error carries the
  // desktop, panel name and output for the message.
  if (mapping.desktopSetting.empty()) {
    return Error{.kind = ErrorKind::kRefused,
                 .message = {},
                 .detail = ErrorDetail::kDesktopOwnMapping,
                 .subject = session.desktop,
                 .names = {panel.name, output}};
  }
  return mapping;
}

}  // namespace touch
