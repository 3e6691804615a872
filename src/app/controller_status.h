// The end-user page's "Controller:" line: whether a controller is attached, found by listing
// the HID interfaces only. Nothing here opens a device, so it is safe beside an operation.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "device/hid_transport.h"
#include "model/general_settings.h"

namespace touch {

// Whether this user may read and write the interface's node: access(2) on a /dev node (a
// collection suffix taken off); other paths (the simulator's) are always allowed.
[[nodiscard]] bool MayOpenNode(const std::string& path);

// The status text for what is present now. The link's ids are looked for first, then the
// pairs Auto Detect probes, so a controller shows as attached before Auto Detect ran.
// Where the kernel's way of sending output reports is known (outputPath), it follows the
// ids. A controller this user may not open gets the advice for where the udev rule is
// (installedRule, looked up when not given).
// The USB port the controller sits on (portOf, when given and it names one) follows the ids,
// so that a user with several panels sees which one the window talks to.
using OutputPathLookup = std::function<std::optional<OutputPath>(const HidInterfaceInfo& info)>;
using PortLookup = std::function<std::string(const HidInterfaceInfo& info)>;
[[nodiscard]] std::string ControllerStatusText(
    const std::vector<HidInterfaceInfo>& present, uint32_t linkVendorId, uint32_t linkProductId,
    const std::function<bool(const std::string& path)>& mayOpen,
    const OutputPathLookup& outputPath = {},
    const std::optional<std::string>& installedRule = std::nullopt, const PortLookup& portOf = {});

inline constexpr const char* kControllerNotAttached = "Controller: not attached";

// The interface the status names: the link's ids first, then the pairs Auto Detect probes;
// nullptr when none of them is listed.
[[nodiscard]] const HidInterfaceInfo* ListedController(const std::vector<HidInterfaceInfo>& present,
                                                       uint32_t linkVendorId,
                                                       uint32_t linkProductId);

// What the window's last operation did to the bus, for the time the controller is away.
enum class BusStep : uint8_t {
  kNone,
  kEnteringBootLoader,  // Connect sent it into its boot loader; no disk has appeared yet
  kRestarting,          // an image was copied: it restarts with the new firmware
};

// The line while a boot-loader disk is present, and after Connect until it is: they name
// the button that copies the image in the view ("Update Firmware" in the standard view,
// "Copy" beside the engineering Connect).
[[nodiscard]] std::string BootLoaderStatusText(View view);
[[nodiscard]] std::string EnteringBootLoaderText(View view);
inline constexpr const char* kRestartingStatus = "Controller: restarting with the new firmware.";

// The line for what is there now and what the window did last. step is updated: a
// controller seen back on the bus, or a disk seen, ends what it was waiting for. justActed:
// the look right after the operation, when a controller may still be listed an instant
// before it leaves.
struct ControllerLook {
  bool listed = false;  // a controller is listed (ListedController)
  bool bootDisk = false;
  bool justActed = false;
  View view = View::kStandard;
};
[[nodiscard]] std::string ControllerLine(const ControllerLook& look, BusStep* step,
                                         const std::string& attachedText);

}  // namespace touch
