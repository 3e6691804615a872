// The panel's side of the controller: the kernel input devices that carry its touches. Found
// in sysfs (the root is a parameter, so tests point it at a fake tree) and udev's database of
// device properties; the axis ranges come from the event node itself.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "common/result.h"

namespace touch {

inline const std::filesystem::path kUdevDataDir = "/run/udev/data";

// Linux absolute-axis codes the panel is described by (linux/input-event-codes.h).
inline constexpr int kAbsX = 0x00;
inline constexpr int kAbsY = 0x01;
inline constexpr int kAbsMtSlot = 0x2f;
inline constexpr int kAbsMtPositionX = 0x35;
inline constexpr int kAbsMtPositionY = 0x36;

// One axis as EVIOCGABS reports it; resolution is in units per millimetre (0: not told).
struct InputAxis {
  int32_t minimum = 0;
  int32_t maximum = 0;
  int32_t resolution = 0;
};

// The width of an axis in millimetres, or nullopt when the device tells no resolution.
[[nodiscard]] std::optional<double> AxisMillimetres(const InputAxis& axis);

// How an input device was found.
enum class InputRelation {
  kSameDevice,   // beside the controller's hidraw node, on the same USB (or HID) device
  kTouchscreen,  // any touchscreen the system knows, when none sits beside the controller
};

struct InputDevice {
  std::string name;       // the kernel's name ("Touch Panel Digitizer")
  std::string eventNode;  // "/dev/input/event5"
  std::string sysName;    // "input7"
  uint16_t bustype = 0;
  uint16_t vendorId = 0;
  uint16_t productId = 0;
  bool touchscreen = false;  // udev says ID_INPUT_TOUCHSCREEN, or the capabilities do
  InputRelation relation = InputRelation::kTouchscreen;
  // Filled by ReadInputAxes: the position axes (multitouch ones where present) and the number
  // of contacts the device tracks at once (ABS_MT_SLOT's maximum + 1; 1 for a single-touch
  // device; 0 while unknown).
  std::optional<InputAxis> x;
  std::optional<InputAxis> y;
  int contacts = 0;
};

// Asks the event node for one axis (EVIOCGABS); nullopt when the device has no such axis.
// Tests hand in a table instead of a node.
using AxisReader =
    std::function<Result<std::optional<InputAxis>>(const std::string& eventNode, int code)>;

// The reader that opens the event node read-only.
[[nodiscard]] AxisReader EventNodeAxisReader();

// The input devices that belong to the same device as the hidraw node ("hidraw3"): those
// under its USB device when it is on USB, else those of its own HID device. Sorted by event
// node; empty when none or the node is unknown.
[[nodiscard]] std::vector<InputDevice> FindSiblingInputs(const std::filesystem::path& sysfsRoot,
                                                         const std::filesystem::path& udevDataDir,
                                                         const std::string& hidrawNode);

// Every input device that is a touchscreen: udev's ID_INPUT_TOUCHSCREEN where udev has a
// record of it, else a device with absolute X/Y that the kernel marks direct (on the screen).
[[nodiscard]] std::vector<InputDevice> FindTouchscreens(const std::filesystem::path& sysfsRoot,
                                                        const std::filesystem::path& udevDataDir);

// The panel's input devices for the controllers' hidraw nodes: the siblings of any of them,
// or, when none has one, the touchscreens.
[[nodiscard]] std::vector<InputDevice> FindPanelInputs(const std::filesystem::path& sysfsRoot,
                                                       const std::filesystem::path& udevDataDir,
                                                       const std::vector<std::string>& hidrawNodes);

// Fills the axes and the contact count; kNoPermission when the node may not be opened (the
// caller still shows what sysfs told).
[[nodiscard]] Status ReadInputAxes(InputDevice& device, const AxisReader& reader);

}  // namespace touch
