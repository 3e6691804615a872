// A monitor's names from its EDID, as GNOME's display settings key a touchscreen's output by
// them, and the connector it hangs on, found in sysfs.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>

namespace touch {

struct MonitorNames {
  std::string vendor;   // the three-letter manufacturer code ("DEL")
  std::string product;  // the monitor name descriptor, else the product code as 0x%04x
  std::string serial;   // the serial descriptor, else the serial number as 0x%08x
};

// nullopt when the block is not an EDID (too short, wrong header).
[[nodiscard]] std::optional<MonitorNames> ParseEdid(std::span<const uint8_t> edid);

// The EDID of the connector the compositor calls `output`, read below drmRoot
// (/sys/class/drm): the connector folders are "card0-HDMI-A-1"; compositors that drop the
// connector's sub-type call that one "HDMI-1". nullopt when no connector matches or it shows
// no monitor.
[[nodiscard]] std::optional<MonitorNames> MonitorOnOutput(const std::filesystem::path& drmRoot,
                                                          const std::string& output);

}  // namespace touch
