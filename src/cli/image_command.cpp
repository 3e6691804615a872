// touchctl image: what the update checks in an image, and the end-user settings it carries.
#include <iostream>
#include <memory>

#include "cli/commands.h"
#include "cli/json_out.h"
#include "device/controller.h"
#include "firmware/image_builder.h"
#include "firmware/image_check.h"
#include "model/catalogue.h"
#include "model/codec.h"
#include "model/image_layout.h"
#include "model/sliders.h"
#include "words/update_words.h"

namespace touch::cli {
namespace {

struct ImageSetting {
  std::string name;
  int64_t value;
};

// The five slider values and the right-click switch as the end-user page would show them.
std::vector<ImageSetting> EndUserSettings(const std::vector<uint8_t>& bytes) {
  ParameterImage table{};
  // Assumes `bytes` reaches past kImageParameterOffset + table.size(); Image calls this only when
  // the check found the image's size right (checked.sized).
  std::copy_n(bytes.begin() + kImageParameterOffset, table.size(), table.begin());
  std::vector<ImageSetting> settings;
  // One row per slider, plus one for the right-click switch.
  settings.reserve(kSliders.size() + 1);
  for (const SliderSpec& slider : kSliders) {
    // Each slider's catalogue entry is decoded from the copied table, so the value is the one the
    // end-user page would show, not the raw byte.
    settings.push_back({std::string(slider.cliName), DecodeEntry(SliderEntry(slider), table)});
  }
  // The right-click row is added only when the standard view's catalogue has an entry at that
  // byte; otherwise only the slider rows are listed.
  if (const CatalogueEntry* entry = FindEntryAt(image::kRightClickEnableByte, View::kStandard))
    settings.push_back({"right-click-enable", DecodeEntry(*entry, table)});
  return settings;
}

int Image(const std::string& path, bool json) {
  const ImageCheckResult checked = CheckFirmwareImage(path);
  // Only an image that cannot be read as a file ends here as bad input; every other failed check
  // still prints the full report below with the verdict FAIL.
  if (checked.failed == ImageCheck::kFile) BadInput(ImageCheckText(checked));
  const std::vector<ImageSetting> settings =
      checked.sized ? EndUserSettings(checked.bytes) : std::vector<ImageSetting>{};
  const char* verdict = checked.ok() ? "PASS" : "FAIL";
  if (json) {
    Json out{{"path", JsonText(path)}, {"size", checked.size}};
    if (checked.sized) {
      out["stored_checksum"] = ChecksumHex(checked.storedChecksum);
      out["computed_checksum"] = ChecksumHex(checked.computedChecksum);
      out["version"] = JsonText(checked.version);
    }
    out["verdict"] = verdict;
    // An empty string on PASS keeps the key present, so the JSON always has the same keys.
    out["failed_check"] = checked.ok() ? "" : ImageCheckName(checked.failed);
    Json values = Json::object();
    for (const ImageSetting& setting : settings) values[setting.name] = setting.value;
    out["settings"] = values;
    PrintJson(out);
  } else {
    std::cout << "Image: " << path << '\n' << "Size: " << checked.size << " bytes\n";
    if (checked.sized) {
      std::cout << "Stored checksum: " << ChecksumHex(checked.storedChecksum) << '\n'
                << "Computed checksum: " << ChecksumHex(checked.computedChecksum) << '\n'
                << "Version: " << checked.version << '\n';
    }
    std::cout << "Verdict: " << verdict << '\n';
    if (!checked.ok()) std::cout << ImageCheckText(checked) << '\n';
    for (const ImageSetting& setting : settings)
      std::cout << setting.name << ": " << setting.value << '\n';
  }
  // A failing image exits with the usage status rather than success, so a script can test the
  // verdict from the exit status alone.
  return checked.ok() ? kExitOk : kExitUsage;
}

}  // namespace

void AddImageCommand(CLI::App& app, CliContext& ctx) {
  auto path = std::make_shared<std::string>();
  auto json = std::make_shared<bool>(false);
  auto* command = AddCommand(
      app, ctx, "image",
      "Check a firmware image as update does (size, checksum, version) and show its settings",
      "touchctl image firmware.bin --json", [path, json] { return Image(*path, *json); });
  command->add_option("IMAGE", *path, "Firmware image (.bin)")->required();
  command->add_flag("--json", *json,
                    "Print {\"path\", \"size\", \"stored_checksum\", \"computed_checksum\", "
                    "\"version\", \"verdict\", \"failed_check\", \"settings\"}");
}

}  // namespace touch::cli
