#include "device/sim/simulated_controller.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "device/controller_hold.h"
#include "device/sim/working_copy.h"

namespace touch::sim {

namespace {

// The device keeps its own copies of the wire's numbers on purpose, instead of including
// device/protocol.h: a wrong constant in the driver must not be mirrored by the controller
// it is tested against.
constexpr uint8_t kCommandReport = 0x02;
constexpr uint8_t kReplyReport = 0x04;
constexpr uint8_t kLinkTarget = 0x10;
constexpr uint8_t kLinkReadRegister = 0x03;
constexpr uint8_t kControllerTarget = 0x00;
constexpr uint8_t kStatusOk = 0x00;
constexpr uint8_t kStatusNoAck = 0x01;  // nothing answered at that target
constexpr std::array<uint8_t, 4> kBootLoaderEntry{0x50, 0x3C, 0x00, 0x00};

struct FactoryValue {
  size_t offset;  // image byte (flash 0x7000 + offset)
  uint8_t value;
};

// Tuning values a freshly made controller carries; each inside the range its control offers.
constexpr FactoryValue kFactoryValues[] = {
    {.offset = 0, .value = 60},    {.offset = 1, .value = 60},    {.offset = 2, .value = 40},
    {.offset = 3, .value = 40},    {.offset = 4, .value = 30},    {.offset = 5, .value = 30},
    {.offset = 6, .value = 25},    {.offset = 7, .value = 20},    {.offset = 8, .value = 15},
    {.offset = 9, .value = 12},    {.offset = 10, .value = 0x2C}, {.offset = 11, .value = 0x01},
    {.offset = 12, .value = 40},   {.offset = 13, .value = 20},   {.offset = 14, .value = 8},
    {.offset = 15, .value = 2},    {.offset = 16, .value = 4},    {.offset = 32, .value = 100},
    {.offset = 34, .value = 0xF4}, {.offset = 35, .value = 0x01}, {.offset = 36, .value = 50},
    {.offset = 37, .value = 40},   {.offset = 38, .value = 3},    {.offset = 39, .value = 2},
    {.offset = 40, .value = 10},   {.offset = 41, .value = 0xF6}, {.offset = 42, .value = 12},
    {.offset = 43, .value = 0xF4}, {.offset = 44, .value = 10},   {.offset = 45, .value = 0},
    {.offset = 46, .value = 0},    {.offset = 47, .value = 0},    {.offset = 48, .value = 30},
    {.offset = 49, .value = 10},   {.offset = 50, .value = 10},   {.offset = 52, .value = 0x00},
    {.offset = 53, .value = 0x08}, {.offset = 56, .value = 5},    {.offset = 60, .value = 1},
    {.offset = 64, .value = 30},   {.offset = 72, .value = 0x00}, {.offset = 73, .value = 0x10},
    {.offset = 74, .value = 0x00}, {.offset = 75, .value = 0x10}, {.offset = 76, .value = 0xF0},
    {.offset = 77, .value = 0x0F}, {.offset = 78, .value = 0xF0}, {.offset = 79, .value = 0x0F},
    {.offset = 80, .value = 16},   {.offset = 81, .value = 16},   {.offset = 82, .value = 52},
    {.offset = 83, .value = 11},   {.offset = 472, .value = 0},   {.offset = 473, .value = 1},
    {.offset = 478, .value = 1},
};

constexpr char kFactoryVersion[] = "VT2.01.5";
constexpr size_t kVersionLength = 23;
constexpr std::array<uint8_t, 4> kFactoryChecksum{0x3C, 0x2B, 0x1A, 0x05};

}  // namespace

std::array<uint8_t, kFlashSize> SimulatedController::FactoryImage() {
  std::array<uint8_t, kFlashSize> image{};
  image.fill(0xFF);
  // Program area: a recognisable, non-uniform pattern standing in for firmware code.
  for (size_t i = 0; i < kSimParameterArea; ++i)
    image[i] = static_cast<uint8_t>((i * 7 + 3) & 0xFF);
  uint8_t* parameters = image.data() + kSimParameterArea;
  std::fill(parameters, parameters + kSimParameterBytes, 0);
  for (const FactoryValue& v : kFactoryValues) parameters[v.offset] = v.value;
  // Channel locations: evenly spaced, little-endian.
  for (size_t k = 0; k < 11; ++k) {
    const auto y = static_cast<uint16_t>(64 + 128 * k);
    parameters[96 + 2 * k] = static_cast<uint8_t>(y & 0xFF);
    parameters[97 + 2 * k] = static_cast<uint8_t>(y >> 8);
    parameters[156 + 2 * k] = static_cast<uint8_t>(y & 0xFF);
    parameters[157 + 2 * k] = static_cast<uint8_t>(y >> 8);
  }
  for (size_t k = 0; k < 52; ++k) {
    const auto x = static_cast<uint16_t>(32 + 64 * k);
    parameters[216 + 2 * k] = static_cast<uint8_t>(x & 0xFF);
    parameters[217 + 2 * k] = static_cast<uint8_t>(x >> 8);
    parameters[344 + 2 * k] = static_cast<uint8_t>(x & 0xFF);
    parameters[345 + 2 * k] = static_cast<uint8_t>(x >> 8);
  }
  // Version text, padded with blanks to its full length.
  std::fill(parameters + kVersionOffset, parameters + kVersionOffset + kVersionLength, ' ');
  std::memcpy(parameters + kVersionOffset, kFactoryVersion, sizeof kFactoryVersion - 1);
  // Register bank 0: some live-looking values.
  uint8_t* bank = image.data() + kSimRegisterBank;
  for (size_t i = 0; i < 256; ++i) bank[i] = static_cast<uint8_t>((i * 13 + 1) % 97);
  // Matching hardware and software checksum words.
  std::copy(kFactoryChecksum.begin(), kFactoryChecksum.end(), image.begin() + kSimChecksumWords);
  std::copy(kFactoryChecksum.begin(), kFactoryChecksum.end(),
            image.begin() + kSimChecksumWords + 4);
  return image;
}

SimulatedController::SimulatedController(std::vector<SimDevice> devices, std::string flashPath)
    : devices_(std::move(devices)), flashPath_(std::move(flashPath)) {
  flash_ = FactoryImage();
  if (!flashPath_.empty()) {
    const FlashFile file(flashPath_);
    const FlashFile::Outcome read = file.Read(&flash_);
    if (read.status == FlashFile::Status::kFailed) {
      // Never overwrite a file we did not make: it may be somebody's firmware or data.
      throw std::runtime_error(
          "The simulated flash file " + flashPath_ + " " +
          (read.reason.starts_with("is ") ? read.reason : "is not a readable file") +
          ": name a new file or a 32768-byte flash image.");
    }
    if (read.status == FlashFile::Status::kMissing && !ChangeFlash([](FlashImage&) {})) {
      throw std::runtime_error(SaveFailureText());
    }
    // A controller left in its boot loader by an earlier process stays there until an
    // image reaches it.
    // Only a regular file of that name counts: a link planted there is not followed.
    struct stat marker {};
    inBootLoader = ::lstat(BootLoaderMarker().c_str(), &marker) == 0 && S_ISREG(marker.st_mode);
  }
  ram_ = flash_;
  // A controller other processes have been talking to keeps its working copy: starting this
  // process does not switch it off.
  (void)Shared([] { return true; });
}

bool SimulatedController::Shared(const std::function<bool()>& use) {
  if (flashPath_.empty()) return use();
  std::string unreadable;
  const bool kept = WorkingCopyFile(flashPath_).Use(&ram_, &flash_, use, &unreadable);
  if (!unreadable.empty()) saveFailure_ = unreadable;
  return kept;
}

std::string SimulatedController::BootLoaderMarker() const { return flashPath_ + ".bootloader"; }

bool SimulatedController::ChangeFlash(const std::function<void(FlashImage&)>& change) {
  if (flashPath_.empty()) {
    change(flash_);
    return true;
  }
  // Another process on the same file may have changed it since we last looked: the change
  // applies to what the file holds now.
  FlashFile file(flashPath_);
  saveFailure_ = file.Update(&flash_, change).reason;
  return saveFailure_.empty();
}

std::string SimulatedController::SaveFailureText() const {
  return "The simulated flash file " + flashPath_ + " could not be written" +
         (saveFailure_.empty() ? "" : " (" + saveFailure_ + ")") +
         ": check the folder exists and is writable.";
}

void SimulatedController::LoadFlash(const std::array<uint8_t, kFlashSize>& image) {
  const bool loaded = Shared([&] {
    if (!ChangeFlash([&image](FlashImage& flash) { flash = image; })) return false;
    ram_ = flash_;
    return true;
  });
  if (!loaded) throw std::runtime_error(SaveFailureText());
}

std::optional<std::vector<SimDevice>> SimulatedController::ParseDeviceList(
    const std::string& text) {
  std::vector<SimDevice> list;
  if (text.empty() || text.back() == ',') return std::nullopt;
  std::stringstream items(text);
  std::string item;
  while (std::getline(items, item, ',')) {
    const size_t colon = item.find(':');
    if (colon == std::string::npos) return std::nullopt;
    std::string serial;
    if (const size_t second = item.find(':', colon + 1); second != std::string::npos) {
      serial = item.substr(second + 1);
      item.resize(second);
      const bool plain = std::all_of(serial.begin(), serial.end(), [](char c) {
        return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
               c == '-' || c == '_';
      });
      if (serial.empty() || serial.size() > 32 || !plain) return std::nullopt;
    }
    const auto parse = [](const std::string& number) -> std::optional<uint16_t> {
      if (number.empty() || number.size() > 5) return std::nullopt;
      unsigned value = 0;
      for (char c : number) {
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + static_cast<unsigned>(c - '0');
      }
      if (value > 0xFFFF) return std::nullopt;
      return static_cast<uint16_t>(value);
    };
    const auto vid = parse(item.substr(0, colon));
    const auto pid = parse(item.substr(colon + 1));
    if (!vid || !pid) return std::nullopt;
    list.push_back(SimDevice{.vendorId = *vid, .productId = *pid, .serial = serial});
  }
  if (list.empty()) return std::nullopt;
  return list;
}

std::string ExampleDeviceList() {
  // The second row of the first vendor and the first second-display row.
  const auto display = std::ranges::find_if(kKnownControllers, &KnownController::secondDisplay);
  static_assert(kKnownControllers.size() > 1 && kSecondDisplayControllerCount > 0);
  return IdsText(kKnownControllers[1]) + "," + IdsText(*display);
}

std::vector<HidInterfaceInfo> SimulatedController::Enumerate() {
  ++enumerations;
  std::vector<HidInterfaceInfo> list;
  if (!OnBus()) return list;
  for (size_t i = 0; i < devices_.size(); ++i) {
    list.push_back(HidInterfaceInfo{.path = "sim:" + std::to_string(i),
                                    .vendorId = devices_[i].vendorId,
                                    .productId = devices_[i].productId,
                                    .serial = devices_[i].serial});
  }
  return list;
}

HidHandle SimulatedController::Open(const std::string& path, OpenError* why) {
  const auto fail = [why](OpenError reason) {
    if (why != nullptr) *why = reason;
    return HidHandle{-1};
  };
  if (!OnBus() || path.rfind("sim:", 0) != 0) return fail(OpenError::kNotFound);
  const std::string number = path.substr(4);
  if (number.empty() || number.size() > 4 ||
      !std::all_of(number.begin(), number.end(), [](char c) { return c >= '0' && c <= '9'; })) {
    return fail(OpenError::kNotFound);
  }
  const size_t index = std::stoul(number);
  if (index >= devices_.size()) return fail(OpenError::kNotFound);
  if (faults.refuseOpen) return fail(OpenError::kPermissionDenied);
  const HidHandle handle = nextHandle_++;
  openHandles_[handle] = OpenDevice{.device = index, .session = session_, .hold = UniqueFd()};
  if (why != nullptr) *why = OpenError::kNone;
  return handle;
}

void SimulatedController::Close(HidHandle handle) { openHandles_.erase(handle); }

HoldResult SimulatedController::TryHold(HidHandle handle) {
  const auto it = openHandles_.find(handle);
  if (it == openHandles_.end()) return HoldResult::kFailed;
  if (flashPath_.empty() || it->second.hold.valid()) return HoldResult::kHeld;
  // A flash whose folder is gone can be shared with nobody (its writes fail on their own).
  std::filesystem::path folder = std::filesystem::path(flashPath_).parent_path();
  if (folder.empty()) folder = ".";
  std::error_code ec;
  if (!std::filesystem::exists(folder, ec)) return HoldResult::kHeld;
  return HoldLockFile(flashPath_ + ".lock", &it->second.hold);
}

int SimulatedController::DeviceOf(HidHandle handle) const {
  const auto it = openHandles_.find(handle);
  return it == openHandles_.end() ? -1 : static_cast<int>(it->second.device);
}

bool SimulatedController::GetAttributes(HidHandle handle, uint16_t* vendorId, uint16_t* productId) {
  const auto it = openHandles_.find(handle);
  if (it == openHandles_.end() || it->second.session != session_ || !OnBus()) return false;
  *vendorId = devices_[it->second.device].vendorId;
  *productId = devices_[it->second.device].productId;
  return true;
}

ReportLengths SimulatedController::GetReportLengths(HidHandle handle) {
  if (openHandles_.count(handle) == 0) return {};
  return ReportLengths{.input = kSimReportLength, .output = kSimReportLength, .feature = 0};
}

const std::vector<uint8_t>& SimulatedController::ReportDescriptor() {
  static const std::vector<uint8_t> descriptor{
      0x06, 0x00, 0xFF,  // Usage Page (vendor 0xFF00)
      0x09, 0x01,        // Usage 1
      0xA1, 0x01,        // Collection (Application)
      0x15, 0x00,        //   Logical Minimum 0
      0x26, 0xFF, 0x00,  //   Logical Maximum 255
      0x75, 0x08,        //   Report Size 8
      0x85, 0x02,        //   Report ID 2: bridge commands
      0x09, 0x01,        //   Usage 1
      0x95, 0x3F,        //   Report Count 63
      0x91, 0x02,        //   Output (Data, Variable, Absolute)
      0x85, 0x04,        //   Report ID 4: bridge replies
      0x09, 0x01,        //   Usage 1
      0x95, 0x3F,        //   Report Count 63
      0x81, 0x02,        //   Input (Data, Variable, Absolute)
      0x85, 0x50,        //   Report ID 0x50: boot-loader entry
      0x09, 0x01,        //   Usage 1
      0x95, 0x03,        //   Report Count 3
      0x91, 0x02,        //   Output (Data, Variable, Absolute)
      0xC0,              // End Collection
  };
  return descriptor;
}

DeviceDescription SimulatedController::Describe(const std::string& /*path*/) {
  return DeviceDescription{.usbPort = {}, .descriptor = ReportDescriptor()};
}

uint16_t SimulatedController::GetInputBufferCount(HidHandle handle) {
  return openHandles_.count(handle) != 0 ? 64 : 0;
}

bool SimulatedController::BeginTransfer(HidHandle handle) {
  const int index = transfers++;
  if (faults.latency.count() > 0) {
    // Sleep for most of the time and spin the last stretch, so the modelled time is kept
    // closely; what a late wake-up adds anyway is counted in latencySpent, so a benchmark
    // can tell the model's own slop from the cost of the code above it.
    const auto begin = std::chrono::steady_clock::now();
    const auto until = begin + faults.latency;
    constexpr auto kSpin = std::chrono::microseconds(200);
    if (faults.latency > kSpin) std::this_thread::sleep_until(until - kSpin);
    auto now = std::chrono::steady_clock::now();
    while (now < until) now = std::chrono::steady_clock::now();
    latencySpent += now - begin;
  }
  if (faults.unplugAtReport >= 0 && index == faults.unplugAtReport) {
    unplugged_ = true;
    ++session_;
    Announce(std::chrono::milliseconds(0));
  }
  const auto it = openHandles_.find(handle);
  if (it == openHandles_.end() || it->second.session != session_ || !OnBus()) return false;
  if (faults.failFromReport >= 0 && index >= faults.failFromReport) return false;
  return true;
}

void SimulatedController::Record(bool out, const uint8_t* data, size_t length) {
  if (transcriptLimit == 0) return;
  if (transcript.size() >= transcriptLimit) {
    transcript.erase(
        transcript.begin(),
        transcript.begin() + static_cast<long>(transcript.size() - transcriptLimit + 1));
  }
  transcript.push_back(TranscriptEntry{.out = out, .bytes = {data, data + length}});
}

bool SimulatedController::SetOutputReport(HidHandle handle, const uint8_t* data, size_t length) {
  if (data == nullptr || length == 0 || !BeginTransfer(handle)) return false;
  Record(true, data, length);
  // @0 report id 0x02, @1 target, @2 register
  const int command =
      length >= 3 && data[0] == kCommandReport && data[1] == kControllerTarget ? data[2] : -1;
  if (command >= 0 && command == faults.hangAtCommand) {
    for (;;) std::this_thread::sleep_for(std::chrono::hours(1));
  }
  if (command >= 0 && command == faults.unplugAtCommand) {
    unplugged_ = true;
    ++session_;
    Announce(std::chrono::milliseconds(0));
    return false;
  }
  if (command >= 0 && command == faults.failCommand) return false;
  // A flash file that cannot be written is a failed transfer, as a controller whose flash
  // write failed would be: the caller sees it instead of believing the burn took.
  return Shared([&] { return Execute(data, length); });
}

bool SimulatedController::Execute(const uint8_t* data, size_t length) {
  if (length >= kBootLoaderEntry.size() &&
      std::equal(kBootLoaderEntry.begin(), kBootLoaderEntry.end(), data)) {
    // The controller restarts into its boot loader and drops off the HID bus.
    inBootLoader = true;
    if (!flashPath_.empty()) {
      // Made without following a link: one planted in its place is left alone, not written
      // through.
      const int fd = ::open(BootLoaderMarker().c_str(),
                            O_WRONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK, 0600);
      if (fd >= 0) ::close(fd);
    }
    ++session_;
    Announce(std::chrono::milliseconds(0));
    return !faults.resetBeforeEntryAnswer;
  }
  // @0 report id 0x02, @1 target, @2 register, @3 count, @4.. data
  if (data[0] != kCommandReport || length < 4) return true;
  const uint8_t target = data[1];
  const uint8_t reg = data[2];
  const uint8_t count = data[3];
  if (count == 0 || 4u + count > length) return true;  // a malformed command does nothing
  const uint8_t* payload = data + 4;
  if (target == kLinkTarget && reg == kLinkReadRegister && count >= 3) {
    // @0 target, @1 register, @2 count, @3 zero
    PrepareReadReply(payload[0], payload[1], payload[2]);
    return true;
  }
  if (target == kControllerTarget) return ExecuteControllerCommand(reg, payload, count);
  return true;
}

bool SimulatedController::ExecuteControllerCommand(uint8_t reg, const uint8_t* data,
                                                   uint8_t count) {
  const auto keyed = [&](uint8_t first, uint8_t second) {
    return count == 2 && data[0] == first && data[1] == second;
  };
  uint8_t* ramParameters = ram_.data() + kSimParameterArea;
  switch (reg) {
    case 0x00:
      if (count == 1) registerZeroWrites.push_back(data[0]);
      break;
    case 0x91:  // Set Pointer: @0 low byte, @1 high byte
      if (count == 2) pointer_ = static_cast<uint16_t>(data[0] | data[1] << 8);
      break;
    case 0x92:  // Write Data: stores at the pointer, which advances
      for (uint8_t i = 0; i < count; ++i) {
        if (!faults.ignoreWrites) ram_[pointer_ % kFlashSize] = data[i];
        pointer_ = static_cast<uint16_t>((pointer_ + 1) % kFlashSize);
      }
      break;
    case 0x93:  // Burn
      if (keyed(0x56, 0x78)) {
        ++burns;
        return ChangeFlash([&](FlashImage& flash) {
          std::copy(ramParameters, ramParameters + kSimParameterBytes,
                    flash.data() + kSimParameterArea);
        });
      }
      break;
    case 0x94:  // Restore Defaults
      if (keyed(0x12, 0x34)) {
        const auto factory = FactoryImage();
        const uint8_t* defaults = factory.data() + kSimParameterArea;
        std::copy(defaults, defaults + kSimParameterBytes, ramParameters);
        ++restores;
        return ChangeFlash([&](FlashImage& flash) {
          std::copy(defaults, defaults + kSimParameterBytes, flash.data() + kSimParameterArea);
        });
      }
      break;
    case 0x95:  // Erase: only the stored copy; the running parameters stay until a restart
      if (keyed(0x12, 0x34)) {
        ++erases;
        return ChangeFlash([](FlashImage& flash) {
          uint8_t* parameters = flash.data() + kSimParameterArea;
          std::fill(parameters, parameters + kSimErasedBytes, 0xFF);
        });
      }
      break;
    case 0x97:  // Calibrate
      if (keyed(0x12, 0x34)) ++calibrations;
      break;
    default:
      break;
  }
  return true;
}

void SimulatedController::PrepareReadReply(uint8_t target, uint8_t reg, uint8_t count) {
  // @0 report id 0x04, @1 target echoed, @2 register echoed, @3 link status, @4.. bytes read
  pendingReply_.assign(kSimReportLength, 0);
  pendingReply_[0] = kReplyReport;
  pendingReply_[1] = target;
  pendingReply_[2] = reg;
  if (target != kControllerTarget || reg != 0x90) {
    pendingReply_[3] = kStatusNoAck;
    return;
  }
  pendingReply_[3] = kStatusOk;
  const size_t available = std::min<size_t>(count, kSimReportLength - 4);
  // The controller's answer opens with four bytes of its own (a marker, the pointer and the
  // count) before the memory it was asked for; the pointer does not move on a read.
  const std::array<uint8_t, 4> leading{0xA5, static_cast<uint8_t>(pointer_ & 0xFF),
                                       static_cast<uint8_t>(pointer_ >> 8), count};
  for (size_t i = 0; i < available; ++i) {
    pendingReply_[4 + i] = i < 4 ? leading[i] : ram_[(pointer_ + i - 4) % kFlashSize];
  }
}

int SimulatedController::GetInputReport(HidHandle handle, uint8_t* data, size_t length) {
  if (data == nullptr || length == 0 || !BeginTransfer(handle)) return -1;
  if (data[0] != kReplyReport || pendingReply_.empty()) return -1;
  size_t n = std::min(length, pendingReply_.size());
  if (faults.shortReplyBytes >= 0) n = std::min(n, static_cast<size_t>(faults.shortReplyBytes));
  if (faults.garbageReply) {
    for (size_t i = 0; i < n; ++i) {
      garbageSeed_ ^= garbageSeed_ << 13;
      garbageSeed_ ^= garbageSeed_ >> 17;
      garbageSeed_ ^= garbageSeed_ << 5;
      data[i] = static_cast<uint8_t>(garbageSeed_);
    }
    if (n > 0 && data[0] == kReplyReport) data[0] = 0xEE;
  } else {
    std::copy(pendingReply_.begin(), pendingReply_.begin() + static_cast<long>(n), data);
  }
  Record(false, data, n);
  return static_cast<int>(n);
}

void SimulatedController::TakeImage(std::span<const uint8_t> image,
                                    std::chrono::milliseconds restartDelay) {
  FlashImage taken;
  taken.fill(0xFF);
  std::copy_n(image.begin(), std::min(image.size(), taken.size()), taken.begin());
  if (faults.keepFirmware) taken = flash_;
  // The words the controller's checksum check reads: the hardware word summed over the
  // program words (0x0000..0x6FFC) and the parameter words 0x7200..0x73FC, the software
  // word as the image stores it at 0x71FC.
  const auto word = [&taken](size_t at) {
    return static_cast<uint32_t>(taken[at] | taken[at + 1] << 8 | taken[at + 2] << 16 |
                                 static_cast<uint32_t>(taken[at + 3]) << 24);
  };
  uint32_t sum = 0;
  for (size_t at = 0; at < 0x7000; at += 4) sum += word(at);
  for (size_t at = 0x7200; at < 0x7400; at += 4) sum += word(at);
  const uint32_t stored = word(0x71FC);
  for (size_t i = 0; i < 4; ++i) {
    taken[kSimChecksumWords + i] = static_cast<uint8_t>(sum >> (8 * i));
    taken[kSimChecksumWords + 4 + i] = static_cast<uint8_t>(stored >> (8 * i));
  }
  LoadFlash(taken);
  // Back from the boot loader, as a replug brings it, but an unplug a test has armed for a
  // later transfer still comes.
  const int unplugAt = faults.unplugAtReport;
  Replug();
  faults.unplugAtReport = unplugAt;
  restarting_ = restartDelay.count() > 0;
  backOnBus_ = clock() + restartDelay;
  if (restarting_) Announce(restartDelay);
}

void SimulatedController::Announce(std::chrono::milliseconds after) const {
  if (announce) announce(after);
}

void SimulatedController::Replug() {
  unplugged_ = false;
  restarting_ = false;
  inBootLoader = false;
  if (!flashPath_.empty()) {
    std::error_code ec;
    std::filesystem::remove(BootLoaderMarker(), ec);
  }
  faults.unplugAtReport = -1;
  pendingReply_.clear();
  pointer_ = 0;
  (void)Shared([this] {
    ram_ = flash_;
    return true;
  });
  Announce(std::chrono::milliseconds(0));
}

}  // namespace touch::sim
