/*
 * Enumerates the kernel's event nodes from a sysfs tree, classifies each as a touchscreen or not,
 * and narrows them to the ones belonging to a controller's hidraw device. AllEventNodes is the
 * single scan that FindSiblingInputs and FindTouchscreens both filter; FindPanelInputs merges
 * siblings over several hidraw nodes and falls back to touchscreens only when no sibling exists.
 * Axis ranges are not part of the scan: ReadInputAxes fills them later through an AxisReader, so
 * scanning needs no access to /dev.
 */
#include "desktop/input_devices.h"

#include <fcntl.h>
#include <linux/input.h>
#include <sys/ioctl.h>
#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <climits>
#include <cstring>
#include <fstream>
#include <sstream>
#include <system_error>

#include "common/file_io.h"

namespace touch {
namespace {

namespace fs = std::filesystem;

constexpr int kInputPropDirect = 1;  // INPUT_PROP_DIRECT: the device sits on the screen

// Empty when the file is missing or unreadable, so every sysfs attribute read through it degrades
// to an empty value rather than an error.
std::string FirstLine(const fs::path& file) {
  std::ifstream in(file);
  std::string line;
  std::getline(in, line);
  return line;
}

// Sysfs id files hold bare hex; an empty or unparsable file, or a value above 16 bits, reads as 0.
uint16_t HexWord(const fs::path& file) {
  const std::string text = FirstLine(file);
  char* end = nullptr;
  const unsigned long value = std::strtoul(text.c_str(), &end, 16);
  return end == text.c_str() || value > 0xFFFF ? 0 : static_cast<uint16_t>(value);
}

// A bitmap as the input core prints it: words of a C long in hex, most significant first.
bool BitmapHas(const std::string& text, int bit) {
  std::istringstream in(text);
  std::vector<std::string> words;
  for (std::string w; in >> w;) words.push_back(w);
  constexpr int kBitsPerWord = static_cast<int>(sizeof(long) * CHAR_BIT);
  // Words are indexed from the end because the last printed word holds the lowest bits: with
  // 64-bit longs, bit 53 is bit 53 of the last word, and bit 65 would be bit 1 of the word before
  // it.
  const size_t index = static_cast<size_t>(bit / kBitsPerWord);
  if (index >= words.size()) return false;
  const std::string& word = words[words.size() - 1 - index];
  char* end = nullptr;
  const unsigned long value = std::strtoul(word.c_str(), &end, 16);
  if (end == word.c_str()) return false;
  return ((value >> (bit % kBitsPerWord)) & 1UL) != 0;
}

// udev's record of the event node: "E:KEY=VALUE" lines in <dataDir>/c<major>:<minor>.
// nullopt when udev keeps no record (no udevd), else whether it calls it a touchscreen.
std::optional<bool> UdevSaysTouchscreen(const fs::path& dataDir, const std::string& devNumbers) {
  if (devNumbers.empty()) return std::nullopt;
  std::ifstream in(dataDir / ("c" + devNumbers));
  if (!in) return std::nullopt;
  for (std::string line; std::getline(in, line);) {
    // Only this exact line counts; a record without it says the device is not a touchscreen, which
    // overrides the capability guess.
    if (line == "E:ID_INPUT_TOUCHSCREEN=1") return true;
  }
  return false;
}

// Returns the number after the prefix ("event12" gives 12), or -1 for a bare prefix, any
// non-digit, or a value past 100000, which stops the accumulation before it can overflow an int.
int NodeNumber(const std::string& name, const char* prefix) {
  const size_t n = std::strlen(prefix);
  if (name.compare(0, n, prefix) != 0 || name.size() == n) return -1;
  int value = 0;
  for (size_t i = n; i < name.size(); ++i) {
    if (name[i] < '0' || name[i] > '9' || value > 100000) return -1;
    value = value * 10 + (name[i] - '0');
  }
  return value;
}

struct Found {
  InputDevice device;
  fs::path eventDir;  // canonical
  int number = 0;
};

// Every event node under <root>/class/input, read from sysfs, in node order.
std::vector<Found> AllEventNodes(const fs::path& sysfsRoot, const fs::path& udevDataDir) {
  std::vector<Found> all;
  std::error_code ec;
  // A missing or unreadable class directory yields an empty list rather than an error.
  fs::directory_iterator it(sysfsRoot / "class" / "input", ec);
  if (ec) return all;
  for (const fs::directory_entry& entry : it) {
    const std::string name = entry.path().filename().string();
    const int number = NodeNumber(name, "event");
    if (number < 0) continue;
    // The class entry is a symlink; resolving it gives the event directory's real place in the
    // device tree, which IsUnder compares against, and its parent is the input directory holding
    // the name, ids and capabilities.
    const fs::path eventDir = fs::canonical(entry.path(), ec);
    if (ec) continue;
    const fs::path inputDir = eventDir.parent_path();
    Found f;
    f.eventDir = eventDir;
    f.number = number;
    InputDevice& d = f.device;
    d.name = FirstLine(inputDir / "name");
    d.eventNode = "/dev/input/" + name;
    d.sysName = inputDir.filename().string();
    d.bustype = HexWord(inputDir / "id" / "bustype");
    d.vendorId = HexWord(inputDir / "id" / "vendor");
    d.productId = HexWord(inputDir / "id" / "product");
    const std::string abs = FirstLine(inputDir / "capabilities" / "abs");
    const bool hasPosition = (BitmapHas(abs, kAbsX) && BitmapHas(abs, kAbsY)) ||
                             (BitmapHas(abs, kAbsMtPositionX) && BitmapHas(abs, kAbsMtPositionY));
    const bool direct = BitmapHas(FirstLine(inputDir / "properties"), kInputPropDirect);
    // udev's verdict wins whenever it has a record; only without one do the capability bits
    // decide, needing both a position pair and the direct property.
    d.touchscreen = UdevSaysTouchscreen(udevDataDir, FirstLine(eventDir / "dev"))
                        .value_or(hasPosition && direct);
    all.push_back(std::move(f));
  }
  // Directory order is unspecified, and sorting by the parsed number puts event10 after event9,
  // not after event1.
  std::ranges::sort(all, {}, &Found::number);
  return all;
}

bool IsUnder(const fs::path& path, const fs::path& dir) {
  const std::string p = path.string();
  // The trailing slash keeps a directory whose name merely starts the same, such as 1-10 beside
  // 1-1, from counting as inside.
  const std::string d = dir.string() + "/";
  return p.compare(0, d.size(), d) == 0;
}

// The event node failed: opening it (kNoPermission, kNoDevice) or asking it (kTransfer).
Error NodeFailed(ErrorKind kind, const std::string& eventNode, int osError) {
  return Error{.kind = kind,
               .message = {},
               .detail = ErrorDetail::kInputNode,
               .subject = eventNode,
               .osError = osError};
}

}  // namespace

std::optional<double> AxisMillimetres(const InputAxis& axis) {
  // Example: minimum 0, maximum 4095, resolution 16 gives 255.9375 mm; the 64-bit subtraction
  // keeps a full int32 range from overflowing.
  if (axis.resolution <= 0 || axis.maximum <= axis.minimum) return std::nullopt;
  return static_cast<double>(int64_t{axis.maximum} - axis.minimum) / axis.resolution;
}

AxisReader EventNodeAxisReader() {
  return [](const std::string& eventNode, int code) -> Result<std::optional<InputAxis>> {
    // O_NONBLOCK keeps the open from waiting on the device, and only read access is asked for.
    UniqueFd fd(::open(eventNode.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    if (!fd.valid()) {
      // errno is saved at once; permission failures become kNoPermission, any other open failure
      // is reported as the device being gone.
      const int error = errno;
      const bool denied = error == EACCES || error == EPERM;
      return NodeFailed(denied ? ErrorKind::kNoPermission : ErrorKind::kNoDevice, eventNode, error);
    }
    // One bit per absolute axis code, rounded up to whole longs, the layout EVIOCGBIT fills.
    std::array<unsigned long, (ABS_CNT + sizeof(long) * CHAR_BIT - 1) / (sizeof(long) * CHAR_BIT)>
        bits{};
    if (::ioctl(fd.get(), EVIOCGBIT(EV_ABS, sizeof bits), bits.data()) < 0) {
      return NodeFailed(ErrorKind::kTransfer, eventNode, errno);
    }
    constexpr size_t kBits = sizeof(long) * CHAR_BIT;
    const auto index = static_cast<size_t>(code);
    // Checking the capability bit first makes a missing axis an empty result instead of a failed
    // EVIOCGABS.
    if (((bits[index / kBits] >> (index % kBits)) & 1UL) == 0) {
      return std::optional<InputAxis>{};
    }
    input_absinfo info{};
    if (::ioctl(fd.get(), EVIOCGABS(code), &info) < 0) {
      return NodeFailed(ErrorKind::kTransfer, eventNode, errno);
    }
    return std::optional<InputAxis>{InputAxis{info.minimum, info.maximum, info.resolution}};
  };
}

std::vector<InputDevice> FindSiblingInputs(const fs::path& sysfsRoot, const fs::path& udevDataDir,
                                           const std::string& hidrawNode) {
  std::vector<InputDevice> found;
  if (hidrawNode.empty()) return found;
  std::error_code ec;
  // An unknown hidraw name fails canonicalisation and returns no devices.
  const fs::path hidDevice =
      fs::canonical(sysfsRoot / "class" / "hidraw" / hidrawNode / "device", ec);
  if (ec) return found;
  const fs::path top = fs::canonical(sysfsRoot, ec);
  if (ec) return found;
  // The USB device (the folder with idVendor) holds every interface; without one the HID
  // device itself is the scope.
  fs::path scope = hidDevice;
  // Climbs from the HID device towards the sysfs root, stopping at that root or the filesystem
  // root, so the search never leaves the tree.
  for (fs::path dir = hidDevice; dir != top && dir.has_relative_path() && dir != dir.parent_path();
       dir = dir.parent_path()) {
    if (fs::exists(dir / "idVendor", ec)) {
      scope = dir;
      break;
    }
  }
  for (Found& f : AllEventNodes(sysfsRoot, udevDataDir)) {
    // With both paths resolved, this prefix test picks every interface's event nodes under the
    // scope, keeping AllEventNodes' numeric order.
    if (!IsUnder(f.eventDir, scope)) continue;
    f.device.relation = InputRelation::kSameDevice;
    found.push_back(std::move(f.device));
  }
  return found;
}

std::vector<InputDevice> FindTouchscreens(const fs::path& sysfsRoot, const fs::path& udevDataDir) {
  std::vector<InputDevice> found;
  for (Found& f : AllEventNodes(sysfsRoot, udevDataDir)) {
    if (!f.device.touchscreen) continue;
    f.device.relation = InputRelation::kTouchscreen;
    found.push_back(std::move(f.device));
  }
  return found;
}

std::vector<InputDevice> FindPanelInputs(const fs::path& sysfsRoot, const fs::path& udevDataDir,
                                         const std::vector<std::string>& hidrawNodes) {
  std::vector<InputDevice> found;
  for (const std::string& node : hidrawNodes) {
    for (InputDevice& d : FindSiblingInputs(sysfsRoot, udevDataDir, node)) {
      // Two hidraw nodes of one USB device share a scope and return the same event nodes, so
      // duplicates are dropped by event node, keeping the first seen.
      const bool seen = std::ranges::any_of(
          found, [&](const InputDevice& other) { return other.eventNode == d.eventNode; });
      if (!seen) found.push_back(std::move(d));
    }
  }
  // The fallback runs only when no hidraw node has any sibling, so the list is either all
  // kSameDevice or all kTouchscreen, never mixed.
  if (!found.empty()) return found;
  return FindTouchscreens(sysfsRoot, udevDataDir);
}

Status ReadInputAxes(InputDevice& device, const AxisReader& reader) {
  std::array<std::optional<InputAxis>, 5> axes;
  constexpr std::array<int, 5> kCodes = {kAbsX, kAbsY, kAbsMtPositionX, kAbsMtPositionY,
                                         kAbsMtSlot};
  // All five reads finish before device is touched, so the first failure returns with the device's
  // axes and count unchanged.
  for (size_t i = 0; i < kCodes.size(); ++i) {
    auto axis = reader(device.eventNode, kCodes[i]);
    if (!axis) return axis.error();
    axes[i] = *axis;
  }
  // Multitouch axes are used only when both are present; otherwise the single-touch pair is taken,
  // which may itself be missing.
  const bool multitouch = axes[2].has_value() && axes[3].has_value();
  device.x = multitouch ? axes[2] : axes[0];
  device.y = multitouch ? axes[3] : axes[1];
  if (!device.x || !device.y) {
    device.contacts = 0;
  } else if (axes[4]) {
    // Slots 0 to 9 give 10 contacts; std::max keeps an inverted range at 0.
    device.contacts = std::max(0, axes[4]->maximum - axes[4]->minimum + 1);
  } else {
    device.contacts = multitouch ? 0 : 1;  // untracked multitouch tells no count
  }
  return {};
}

}  // namespace touch
