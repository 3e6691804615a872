// The end-user page's "Controller:" line: whether a controller is attached, found by listing
// the HID interfaces only. Nothing here opens a device, so it is safe beside an operation.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "device/hid_transport.h"

namespace touch {

// Whether this user may read and write the interface's node: access(2) on a /dev node (a
// collection suffix taken off); other paths (the simulator's) are always allowed.
[[nodiscard]] bool MayOpenNode(const std::string& path);

// The status text for what is present now. The link's ids are looked for first, then the
// pairs Auto Detect probes, so a controller shows as attached before Auto Detect ran.
// Where the kernel's way of sending output reports is known (outputPath), it follows the
// ids. A controller this user may not open gets the advice for where the udev rule is
// (installedRule, looked up when not given).
using OutputPathLookup = std::function<std::optional<OutputPath>(const HidInterfaceInfo& info)>;
[[nodiscard]] std::string ControllerStatusText(
    const std::vector<HidInterfaceInfo>& present, uint32_t linkVendorId, uint32_t linkProductId,
    const std::function<bool(const std::string& path)>& mayOpen,
    const OutputPathLookup& outputPath = {},
    const std::optional<std::string>& installedRule = std::nullopt);

inline constexpr const char* kControllerNotAttached = "Controller: not attached";

}  // namespace touch
