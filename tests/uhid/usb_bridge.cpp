// usb_bridge: the simulated controller as a real USB device, for trying the programs end to end
// through usbhid (scripts/vm-touchctl runs it in the virtual machine). A USB gadget made with
// configfs and FunctionFS on the dummy_hcd controller presents the bridge's ids and report
// descriptor; the host's usbhid binds it as it binds the real bridge. The program answers the
// control requests (GET_DESCRIPTOR of the report descriptor, SET_IDLE, GET_REPORT, SET_REPORT)
// and the interrupt OUT endpoint from the simulator, and counts how every output report came.
// When the controller is sent to its boot loader the device leaves the bus and its boot
// loader's disk, labelled "CRP DISABLD", appears; once test.bin is copied there whole the
// simulator takes it as its flash and the device comes back.
//
// Usage: usb_bridge --flash FILE --disk DIR --ready FILE [--no-out] [--storage [--forced-eject]]
//                   [--expect interrupt|set-report] [--serial S] [--leave-at erase|set]
//   --no-out: the interface has an interrupt IN endpoint only (else IN and OUT).
//   --storage: the boot loader's disk is a USB mass-storage gadget on the same bus, backed by a
//     vfat image (DIR.img); the host must mount it (as a desktop does) and release it once
//     the copy is done. Without it the disk is a loop device mounted at DIR.
//   --forced-eject: the disk goes once test.bin is there whole, released or not (a host that
//     mounted it itself, through udisks2, never unmounts it: the boot loader restarts).
//   --expect: fail when an output report came the other way.
//   --serial: the USB serial number (default usb-bridge-1).
//   --leave-at: the unit is pulled out when the controller's Erase (erase) or first Write Data
//     (set) arrives: that command is not carried out and the gadget leaves the bus for good.
//   --ready gets the hidraw node once the device is up. SIGTERM or SIGINT end it; it then
//   prints the counts.
#include <endian.h>
#include <fcntl.h>
#include <linux/usb/ch9.h>
#include <linux/usb/functionfs.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/mount.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "device/protocol.h"
#include "device/sim/simulated_controller.h"
#include "loop_boot_disk.h"
#include "uhid_device.h"

namespace {

using touch::sim::SimulatedController;
namespace fs = std::filesystem;

std::atomic<bool> stopping{false};
void Stop(int) { stopping = true; }
void Interrupt(int) {}  // only to end a blocked endpoint read

void Log(const std::string& line) { std::cerr << "usb_bridge: " << line << std::endl; }

struct Options {
  std::string flash;
  std::string disk;
  std::string ready;
  bool out = true;
  bool storage = false;
  bool forcedEject = false;
  std::string expect;
  std::string serial = "usb-bridge-1";
  std::string leaveAt;  // "", erase or set
};

constexpr uint16_t kMaxPacket = 64;
constexpr uint8_t kHidDescriptorType = 0x21;
constexpr uint8_t kReportDescriptorType = 0x22;
constexpr uint8_t kGetReport = 0x01;
constexpr uint8_t kSetReport = 0x09;
constexpr uint8_t kSetIdle = 0x0A;
constexpr uint8_t kSetProtocol = 0x0B;
constexpr uint8_t kInputReport = 1;
constexpr uint8_t kOutputReport = 2;

struct __attribute__((packed)) HidDescriptor {
  uint8_t bLength = 9;
  uint8_t bDescriptorType = kHidDescriptorType;
  uint16_t bcdHID = htole16(0x0111);
  uint8_t bCountryCode = 0;
  uint8_t bNumDescriptors = 1;
  uint8_t bReportType = kReportDescriptorType;
  uint16_t wReportLength = 0;
};

struct __attribute__((packed)) SpeedDescriptors {
  usb_interface_descriptor interface;
  HidDescriptor hid;
  usb_endpoint_descriptor_no_audio in;
  usb_endpoint_descriptor_no_audio out;
};

struct __attribute__((packed)) Descriptors {
  usb_functionfs_descs_head_v2 header;
  uint32_t fsCount;
  uint32_t hsCount;
  SpeedDescriptors fs;
  SpeedDescriptors hs;
};

SpeedDescriptors ForSpeed(bool out, uint8_t interval) {
  SpeedDescriptors d{};
  d.interface = usb_interface_descriptor{.bLength = USB_DT_INTERFACE_SIZE,
                                         .bDescriptorType = USB_DT_INTERFACE,
                                         .bInterfaceNumber = 0,
                                         .bAlternateSetting = 0,
                                         .bNumEndpoints = static_cast<uint8_t>(out ? 2 : 1),
                                         .bInterfaceClass = USB_CLASS_HID,
                                         .bInterfaceSubClass = 0,
                                         .bInterfaceProtocol = 0,
                                         .iInterface = 1};
  d.hid.wReportLength =
      htole16(static_cast<uint16_t>(touch::test::BridgeReportDescriptor().size()));
  d.in = usb_endpoint_descriptor_no_audio{.bLength = USB_DT_ENDPOINT_SIZE,
                                          .bDescriptorType = USB_DT_ENDPOINT,
                                          .bEndpointAddress = 1 | USB_DIR_IN,
                                          .bmAttributes = USB_ENDPOINT_XFER_INT,
                                          .wMaxPacketSize = htole16(kMaxPacket),
                                          .bInterval = interval};
  d.out = d.in;
  d.out.bEndpointAddress = 2 | USB_DIR_OUT;
  return d;
}

bool WriteAll(int fd, const void* data, size_t size) {
  return ::write(fd, data, size) == static_cast<ssize_t>(size);
}

bool WriteFileText(const fs::path& path, const std::string& text) {
  std::ofstream out(path);
  out << text;
  out.flush();
  return static_cast<bool>(out);
}

std::string ReadFileText(const fs::path& path) {
  std::ifstream in(path);
  std::string text;
  std::getline(in, text);
  return text;
}

class Gadget {
 public:
  Gadget(SimulatedController& sim, const Options& options) : sim_(sim), options_(options) {
    const std::string name = "touch-bridge-" + std::to_string(::getpid());
    dir_ = fs::path("/sys/kernel/config/usb_gadget") / name;
    mount_ = fs::path("/run") / name;
  }
  ~Gadget() { TearDown(); }

  // The gadget in configfs, FunctionFS mounted and given its descriptors; not yet on the bus.
  bool SetUp(std::string* why) {
    std::error_code ec;
    if (!fs::exists("/sys/kernel/config/usb_gadget", ec)) {
      *why = "no configfs usb_gadget (mount configfs, load libcomposite)";
      return false;
    }
    fs::create_directories(dir_ / "strings/0x409", ec);
    fs::create_directories(dir_ / "configs/c.1/strings/0x409", ec);
    fs::create_directories(dir_ / "functions/ffs.bridge", ec);
    if (ec) {
      *why = "cannot make the gadget in configfs: " + ec.message();
      return false;
    }
    created_ = true;
    bool ok =
        WriteFileText(dir_ / "idVendor", "0x1fc9") && WriteFileText(dir_ / "idProduct", "0x0003") &&
        WriteFileText(dir_ / "bcdUSB", "0x0200") && WriteFileText(dir_ / "bcdDevice", "0x0100") &&
        WriteFileText(dir_ / "strings/0x409/manufacturer", "touch-utility tests") &&
        WriteFileText(dir_ / "strings/0x409/product", "USB bridge") &&
        WriteFileText(dir_ / "strings/0x409/serialnumber", options_.serial) &&
        WriteFileText(dir_ / "configs/c.1/strings/0x409/configuration", "bridge") &&
        WriteFileText(dir_ / "configs/c.1/MaxPower", "100");
    fs::create_symlink(dir_ / "functions/ffs.bridge", dir_ / "configs/c.1/ffs.bridge", ec);
    if (!ok || ec) {
      *why = "cannot configure the gadget";
      return false;
    }
    fs::create_directories(mount_, ec);
    if (::mount("bridge", mount_.c_str(), "functionfs", 0, nullptr) != 0) {
      *why = std::string("cannot mount functionfs: ") + std::strerror(errno);
      return false;
    }
    mounted_ = true;
    ep0_ = ::open((mount_ / "ep0").c_str(), O_RDWR | O_CLOEXEC);
    if (ep0_ < 0) {
      *why = std::string("cannot open ep0: ") + std::strerror(errno);
      return false;
    }
    Descriptors d{};
    d.header.magic = htole32(FUNCTIONFS_DESCRIPTORS_MAGIC_V2);
    d.header.flags = htole32(FUNCTIONFS_HAS_FS_DESC | FUNCTIONFS_HAS_HS_DESC);
    const uint32_t count = options_.out ? 4 : 3;
    d.fsCount = htole32(count);
    d.hsCount = htole32(count);
    d.fs = ForSpeed(options_.out, 1);
    d.hs = ForSpeed(options_.out, 4);
    // Without the OUT endpoint the blob ends after the IN one of each speed.
    std::vector<uint8_t> blob(reinterpret_cast<const uint8_t*>(&d),
                              reinterpret_cast<const uint8_t*>(&d) + sizeof d);
    if (!options_.out) {
      const size_t speed = sizeof(SpeedDescriptors) - sizeof(usb_endpoint_descriptor_no_audio);
      const size_t head = offsetof(Descriptors, fs);
      std::vector<uint8_t> trimmed(blob.begin(), blob.begin() + static_cast<long>(head + speed));
      const auto* hs = blob.data() + offsetof(Descriptors, hs);
      trimmed.insert(trimmed.end(), hs, hs + speed);
      blob = std::move(trimmed);
    }
    const uint32_t length = htole32(static_cast<uint32_t>(blob.size()));
    std::memcpy(blob.data() + offsetof(usb_functionfs_descs_head_v2, length), &length,
                sizeof length);
    if (!WriteAll(ep0_, blob.data(), blob.size())) {
      *why = std::string("FunctionFS refused the descriptors: ") + std::strerror(errno);
      return false;
    }
    struct __attribute__((packed)) {
      usb_functionfs_strings_head header;
      uint16_t language;
      char text[7];
    } strings{};
    strings.header.magic = htole32(FUNCTIONFS_STRINGS_MAGIC);
    strings.header.length = htole32(sizeof strings);
    strings.header.str_count = htole32(1);
    strings.header.lang_count = htole32(1);
    strings.language = htole16(0x0409);
    std::memcpy(strings.text, "bridge", 7);
    if (!WriteAll(ep0_, &strings, sizeof strings)) {
      *why = std::string("FunctionFS refused the strings: ") + std::strerror(errno);
      return false;
    }
    if (options_.out) {
      out_ = ::open((mount_ / "ep2").c_str(), O_RDWR | O_CLOEXEC);
      if (out_ < 0) {
        *why = std::string("cannot open the OUT endpoint: ") + std::strerror(errno);
        return false;
      }
      reader_ = std::thread([this] { ReadInterruptOut(); });
    }
    return true;
  }

  // On the bus of the first USB device controller (dummy_hcd's); the hidraw node it got.
  bool Attach(std::string* why) {
    std::error_code ec;
    std::string udc;
    for (const auto& entry : fs::directory_iterator("/sys/class/udc", ec)) {
      udc = entry.path().filename().string();
      break;
    }
    if (udc.empty()) {
      *why = "no USB device controller (load dummy_hcd)";
      return false;
    }
    {
      // A new bus session: the controller is opened afresh, as after a restart.
      std::lock_guard lock(mutex_);
      if (simHandle_ != -1) sim_.Close(simHandle_);
      const auto listed = sim_.Enumerate();
      simHandle_ = listed.empty() ? -1 : sim_.Open(listed.front().path, nullptr);
    }
    if (!WriteFileText(dir_ / "UDC", udc)) {
      *why = "cannot bind the gadget to " + udc;
      return false;
    }
    bound_ = true;
    // usbhid binds the device from the hub's worker: poll for its node, bounded.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() < deadline && !stopping) {
      Serve(50);
      node_ = FindNode();
      if (!node_.empty()) return true;
    }
    *why = "no hidraw node for the USB bridge within 20 s (usbhid not bound?)";
    return false;
  }

  // Leaves the bus, as the controller does when it restarts.
  void Detach() {
    // Writing "" to a UDC that is not bound fails with EIO: only when bound.
    if (bound_ && !ReadFileText(dir_ / "UDC").empty()) WriteFileText(dir_ / "UDC", "\n");
    bound_ = false;
    node_.clear();
  }

  // Answers ep0's events for at most timeoutMs.
  void Serve(int timeoutMs) {
    pollfd waiting{.fd = ep0_, .events = POLLIN, .revents = 0};
    if (::poll(&waiting, 1, timeoutMs) <= 0) return;
    usb_functionfs_event events[4];
    const ssize_t n = ::read(ep0_, events, sizeof events);
    if (n <= 0) return;
    for (size_t i = 0; i < static_cast<size_t>(n) / sizeof events[0]; ++i) {
      if (events[i].type == FUNCTIONFS_SETUP) Setup(events[i].u.setup);
    }
  }

  bool InBootLoader() {
    std::lock_guard lock(mutex_);
    return sim_.inBootLoader;
  }
  // The simulated controller left the bus by itself (a fault pulled it out), not for its boot
  // loader.
  bool PulledOut() {
    std::lock_guard lock(mutex_);
    return !sim_.inBootLoader && sim_.Enumerate().empty();
  }
  const std::string& node() const { return node_; }
  int setReports() const { return setReports_; }
  int interruptOuts() const { return interruptOuts_; }
  int getReports() const { return getReports_; }
  int refused() const { return refused_; }

 private:
  void TearDown() {
    stopping = true;
    Detach();
    if (reader_.joinable()) {
      // A read on an endpoint stays blocked until a signal ends it (installed without
      // SA_RESTART); repeated in case it came between the check and the read.
      while (!readerDone_) {
        pthread_kill(reader_.native_handle(), SIGUSR1);
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
      }
      reader_.join();
    }
    if (out_ >= 0) ::close(out_);
    if (ep0_ >= 0) ::close(ep0_);
    std::error_code ec;
    if (mounted_) ::umount(mount_.c_str());
    fs::remove(mount_, ec);
    if (created_) {
      fs::remove(dir_ / "configs/c.1/ffs.bridge", ec);
      fs::remove(dir_ / "configs/c.1/strings/0x409", ec);
      fs::remove(dir_ / "configs/c.1", ec);
      fs::remove(dir_ / "functions/ffs.bridge", ec);
      fs::remove(dir_ / "strings/0x409", ec);
      fs::remove(dir_, ec);
    }
  }

  std::string FindNode() const {
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator("/sys/class/hidraw", ec)) {
      const fs::path device = fs::canonical(entry.path() / "device", ec);
      if (ec) continue;
      // The HID device's parent is the USB interface, under dummy_hcd's root hub.
      if (device.string().find("dummy_hcd") == std::string::npos) continue;
      std::ifstream uevent(device / "uevent");
      for (std::string line; std::getline(uevent, line);) {
        if (line == "HID_ID=0003:00001FC9:00000003") {
          return "/dev/" + entry.path().filename().string();
        }
      }
    }
    return {};
  }

  void Stall(const usb_ctrlrequest& request) {
    uint8_t none = 0;
    ++refused_;
    // A zero-length transfer against the request's direction stalls it; it fails by design.
    if ((request.bRequestType & USB_DIR_IN) != 0) {
      [[maybe_unused]] const ssize_t stalled = ::read(ep0_, &none, 0);
    } else {
      [[maybe_unused]] const ssize_t stalled = ::write(ep0_, &none, 0);
    }
  }

  void Setup(const usb_ctrlrequest& request) {
    const uint16_t value = le16toh(request.wValue);
    const uint16_t length = le16toh(request.wLength);
    const uint8_t kind = static_cast<uint8_t>(value >> 8);
    const uint8_t id = static_cast<uint8_t>(value & 0xFF);
    uint8_t buffer[256] = {};
    const uint8_t type = request.bRequestType;
    if (type == (USB_DIR_IN | USB_RECIP_INTERFACE) && request.bRequest == USB_REQ_GET_DESCRIPTOR) {
      if (kind == kReportDescriptorType) {
        const std::vector<uint8_t>& d = touch::test::BridgeReportDescriptor();
        (void)WriteAll(ep0_, d.data(), std::min<size_t>(d.size(), length));
        return;
      }
      if (kind == kHidDescriptorType) {
        HidDescriptor hid;
        hid.wReportLength =
            htole16(static_cast<uint16_t>(touch::test::BridgeReportDescriptor().size()));
        (void)WriteAll(ep0_, &hid, std::min<size_t>(sizeof hid, length));
        return;
      }
    }
    const uint8_t classOut = USB_DIR_OUT | USB_TYPE_CLASS | USB_RECIP_INTERFACE;
    const uint8_t classIn = USB_DIR_IN | USB_TYPE_CLASS | USB_RECIP_INTERFACE;
    if (type == classOut && (request.bRequest == kSetIdle || request.bRequest == kSetProtocol)) {
      [[maybe_unused]] const ssize_t status = ::read(ep0_, buffer, 0);  // the status stage
      return;
    }
    if (type == classIn && request.bRequest == kGetReport && kind == kInputReport) {
      // The host asks for the answer to what it sent last: an OUT report it has completed
      // is taken first.
      AwaitReceivedOut();
      int got = -1;
      {
        std::lock_guard lock(mutex_);
        ++getReports_;
        buffer[0] = id;
        got = sim_.GetInputReport(simHandle(), buffer, touch::sim::kSimReportLength);
      }
      if (got < 0) {
        Stall(request);
        return;
      }
      (void)WriteAll(ep0_, buffer, std::min<size_t>(static_cast<size_t>(got), length));
      return;
    }
    if (type == classOut && request.bRequest == kSetReport && kind == kOutputReport &&
        length <= sizeof buffer) {
      const ssize_t n = ::read(ep0_, buffer, length);
      if (n > 0) {
        std::lock_guard lock(mutex_);
        ++setReports_;
        (void)sim_.SetOutputReport(simHandle(), buffer, static_cast<size_t>(n));
      }
      return;
    }
    Stall(request);
  }

  // The interrupt OUT endpoint is read on a thread of its own (FunctionFS endpoints cannot be
  // polled), so ep0 and this thread race: the host's OUT transfer completes as soon as the
  // gadget's request has the data, and its next GET_REPORT can reach ep0 before this thread has
  // run. A real bridge answers them in order; AwaitReceivedOut restores that order.
  void ReadInterruptOut() {
    readerTid_ = ::gettid();
    uint8_t buffer[kMaxPacket];
    while (!stopping) {
      inRead_ = true;
      const ssize_t n = ::read(out_, buffer, sizeof buffer);
      if (n > 0) taking_ = true;
      inRead_ = false;
      if (n <= 0) {
        // Disabled (the bus left) or interrupted: wait until enabled again or stopping.
        if (!stopping) std::this_thread::sleep_for(std::chrono::milliseconds(20));
        continue;
      }
      {
        std::lock_guard lock(mutex_);
        ++interruptOuts_;
        (void)sim_.SetOutputReport(simHandle(), buffer, static_cast<size_t>(n));
      }
      taking_ = false;
    }
    readerDone_ = true;
  }

  // The reader's scheduling state from /proc: 'S' while it sleeps in its endpoint read with no
  // data; a completed request wakes it ('R') before the host's transfer returns.
  char ReaderState() const {
    const std::string path = "/proc/self/task/" + std::to_string(readerTid_.load()) + "/stat";
    std::ifstream stat(path);
    const std::string line((std::istreambuf_iterator<char>(stat)), {});
    const size_t end = line.rfind(')');
    return end == std::string::npos || end + 2 >= line.size() ? '?' : line[end + 2];
  }

  // Waits, bounded, until no OUT report the kernel has handed over is still on its way into
  // the simulator: the reader is asleep in its read, or not reading at all.
  void AwaitReceivedOut() const {
    if (!reader_.joinable() || readerTid_ == 0) return;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (std::chrono::steady_clock::now() < deadline) {
      const bool reading = inRead_;
      const bool taking = taking_;
      if (!taking && !reading) return;  // between reads of a disabled endpoint
      if (!taking && reading && ReaderState() == 'S') return;
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    Log("the interrupt OUT reader did not settle within 5 s");
  }

  // Under mutex_.
  touch::HidHandle simHandle() const { return simHandle_; }

  SimulatedController& sim_;
  const Options& options_;
  fs::path dir_;
  fs::path mount_;
  bool created_ = false;
  bool mounted_ = false;
  bool bound_ = false;
  int ep0_ = -1;
  int out_ = -1;
  std::string node_;
  std::mutex mutex_;
  std::thread reader_;
  std::atomic<bool> readerDone_{false};
  std::atomic<pid_t> readerTid_{0};
  std::atomic<bool> inRead_{false};
  std::atomic<bool> taking_{false};
  touch::HidHandle simHandle_ = -1;
  std::atomic<int> setReports_{0};
  std::atomic<int> interruptOuts_{0};
  std::atomic<int> getReports_{0};
  std::atomic<int> refused_{0};
};

bool Shell(const std::string& command) { return std::system(command.c_str()) == 0; }
// One shell word, whatever it holds.
std::string Quote(const std::string& s) {
  std::string out = "'";
  for (const char c : s) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}
// mtools on the image file itself: the program's looks into the disk use no loop device, so
// the host finds a disk labelled "CRP DISABLD" on the USB bus and nowhere else.
std::string Mtools(const std::string& command) { return "MTOOLS_SKIP_CHECK=1 " + command; }

// The boot loader's disk as a USB mass-storage gadget (usb_f_mass_storage) with the boot
// loader's ids, backed by a vfat image that holds the running firmware as firmware.bin.
class StorageGadget {
 public:
  explicit StorageGadget(const std::string& image) : image_(image) {
    dir_ = fs::path("/sys/kernel/config/usb_gadget") /
           ("touch-bootloader-" + std::to_string(::getpid()));
  }
  ~StorageGadget() { Remove(); }

  bool Show(const std::string& flashFile, std::string* why) {
    std::error_code ec;
    if (!Shell("truncate -s 2M " + Quote(image_) + " && mkfs.vfat -n 'CRP DISABLD' " +
               Quote(image_) + " >/dev/null && " +
               Mtools("mcopy -i " + Quote(image_) + " " + Quote(flashFile) + " ::firmware.bin"))) {
      *why = "cannot make the boot loader's disk image";
      return false;
    }
    fs::create_directories(dir_ / "strings/0x409", ec);
    fs::create_directories(dir_ / "configs/c.1", ec);
    fs::create_directories(dir_ / "functions/mass_storage.disk", ec);
    created_ = !ec;
    const fs::path lun = dir_ / "functions/mass_storage.disk/lun.0";
    bool ok = created_ && WriteFileText(dir_ / "idVendor", "0x1fc9") &&
              WriteFileText(dir_ / "idProduct", "0x0114") &&
              WriteFileText(dir_ / "bcdUSB", "0x0200") &&
              WriteFileText(dir_ / "strings/0x409/product", "boot loader") &&
              WriteFileText(dir_ / "strings/0x409/serialnumber", "boot-1") &&
              WriteFileText(lun / "removable", "1") && WriteFileText(lun / "file", image_);
    fs::create_symlink(dir_ / "functions/mass_storage.disk", dir_ / "configs/c.1/disk", ec);
    if (!ok || ec) {
      *why = "cannot make the mass-storage gadget";
      return false;
    }
    std::string udc;
    for (const auto& entry : fs::directory_iterator("/sys/class/udc", ec)) {
      udc = entry.path().filename().string();
      break;
    }
    if (udc.empty() || !WriteFileText(dir_ / "UDC", udc)) {
      *why = "cannot bind the mass-storage gadget";
      return false;
    }
    bound_ = true;
    return true;
  }

  // test.bin once the host wrote it whole and released the disk (unmounted it), else empty.
  // With forced, as a boot loader that restarts once the file is there: test.bin whole and the
  // same at two looks in a row, the medium is ejected whether the host still holds it or not.
  std::vector<uint8_t> Copied(bool forced) {
    const std::string copy = image_ + ".test.bin";
    std::error_code ec;
    fs::remove(copy, ec);
    if (!Shell(Mtools("mcopy -n -i " + Quote(image_) + " ::test.bin " + Quote(copy) +
                      " 2>/dev/null"))) {
      return {};
    }
    std::vector<uint8_t> image;
    if (fs::file_size(copy, ec) == touch::sim::kFlashSize && !ec) {
      std::ifstream in(copy, std::ios::binary);
      image.assign(std::istreambuf_iterator<char>(in), {});
    }
    fs::remove(copy, ec);
    if (image.size() != touch::sim::kFlashSize) return {};
    if (forced) {
      if (image != lastLook_) {
        lastLook_ = image;
        return {};
      }
      if (!WriteFileText(dir_ / "functions/mass_storage.disk/lun.0/forced_eject", "1")) return {};
      return image;
    }
    // The host holds the medium while it has the disk open (PREVENT MEDIUM REMOVAL): ejecting
    // it fails with EBUSY until then.
    std::ofstream lun(dir_ / "functions/mass_storage.disk/lun.0/file");
    lun << "\n";
    lun.flush();
    if (!lun) return {};
    return image;
  }

  void Remove() {
    std::error_code ec;
    if (bound_ && !ReadFileText(dir_ / "UDC").empty()) WriteFileText(dir_ / "UDC", "\n");
    bound_ = false;
    if (created_) {
      fs::remove(dir_ / "configs/c.1/disk", ec);
      fs::remove(dir_ / "configs/c.1", ec);
      fs::remove(dir_ / "functions/mass_storage.disk", ec);
      fs::remove(dir_ / "strings/0x409", ec);
      fs::remove(dir_, ec);
      created_ = false;
    }
    fs::remove(image_, ec);
  }

 private:
  std::string image_;
  std::vector<uint8_t> lastLook_;
  fs::path dir_;
  bool created_ = false;
  bool bound_ = false;
};

bool Announce(const Gadget& gadget, const std::string& ready) {
  if (!WriteFileText(ready + ".tmp", gadget.node() + "\n")) return false;
  fs::rename(ready + ".tmp", ready);
  Log("USB device up at " + gadget.node());
  return true;
}

// The options, or nullopt when they are not usable.
std::optional<Options> Parse(int argc, char** argv) {
  Options options;
  bool usage = false;
  for (int i = 1; i < argc; ++i) {
    const std::string key = argv[i];
    const bool hasValue = i + 1 < argc;
    if (key == "--no-out") {
      options.out = false;
    } else if (key == "--forced-eject") {
      options.forcedEject = true;
    } else if (key == "--storage") {
      options.storage = true;
    } else if (key == "--flash" && hasValue) {
      options.flash = argv[++i];
    } else if (key == "--disk" && hasValue) {
      options.disk = argv[++i];
    } else if (key == "--ready" && hasValue) {
      options.ready = argv[++i];
    } else if (key == "--expect" && hasValue) {
      options.expect = argv[++i];
    } else if (key == "--serial" && hasValue) {
      options.serial = argv[++i];
    } else if (key == "--leave-at" && hasValue) {
      options.leaveAt = argv[++i];
    } else {
      usage = true;
    }
  }
  if (usage || options.flash.empty() || options.disk.empty() || options.ready.empty() ||
      (!options.expect.empty() && options.expect != "interrupt" &&
       options.expect != "set-report") ||
      options.serial.empty() ||
      (!options.leaveAt.empty() && options.leaveAt != "erase" && options.leaveAt != "set")) {
    std::cerr << "usage: usb_bridge --flash FILE --disk DIR --ready FILE [--no-out] [--storage "
                 "[--forced-eject]] "
                 "[--expect interrupt|set-report] [--serial S] [--leave-at erase|set]\n";
    return std::nullopt;
  }
  return options;
}

}  // namespace

int main(int argc, char** argv) {
  const std::optional<Options> parsed = Parse(argc, argv);
  if (!parsed) return 2;
  const Options& options = *parsed;
  struct sigaction action {};
  action.sa_handler = Stop;
  sigaction(SIGTERM, &action, nullptr);
  sigaction(SIGINT, &action, nullptr);
  struct sigaction wake {};
  wake.sa_handler = Interrupt;  // no SA_RESTART: a blocked read returns EINTR
  sigaction(SIGUSR1, &wake, nullptr);

  SimulatedController sim({touch::sim::SimDevice{}}, options.flash);
  sim.transcriptLimit = 0;
  if (!options.leaveAt.empty()) {
    sim.faults.unplugAtCommand =
        options.leaveAt == "erase" ? touch::kCmdErase : touch::kCmdWriteData;
  }
  bool ok = true;
  {
    Gadget gadget(sim, options);
    std::string why;
    if (!gadget.SetUp(&why) || !gadget.Attach(&why) || !Announce(gadget, options.ready)) {
      Log(why);
      return 1;
    }
    while (!stopping && ok) {
      gadget.Serve(50);
      if (!options.leaveAt.empty() && gadget.PulledOut()) {
        // Pulled out: off the bus until the end, as a unit in a drawer.
        Log("pulled out at the controller's " + options.leaveAt + " command: leaving the bus");
        gadget.Detach();
        while (!stopping) std::this_thread::sleep_for(std::chrono::milliseconds(50));
        break;
      }
      if (!gadget.InBootLoader()) continue;
      // The controller restarts into its boot loader: it leaves the bus at once.
      Log("entered the boot loader: leaving the bus");
      gadget.Detach();
      std::vector<uint8_t> image;
      if (options.storage) {
        StorageGadget disk(options.disk + ".img");
        if (!disk.Show(options.flash, &why)) {
          Log(why);
          ok = false;
          break;
        }
        Log("boot loader's USB disk on the bus, backed by " + options.disk + ".img");
        while (!stopping && (image = disk.Copied(options.forcedEject)).empty()) {
          std::this_thread::sleep_for(std::chrono::milliseconds(200));
        }
        Log("the host wrote test.bin and released the disk");
      } else {
        if (!touch::test::ShowLoopBootDisk(sim, options.disk, &why)) {
          Log(why);
          ok = false;
          break;
        }
        Log("boot-loader disk mounted at " + options.disk);
        while (!stopping && (image = touch::test::CopiedImage(options.disk)).empty()) {
          std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        touch::test::HideLoopBootDisk(options.disk);
      }
      if (stopping) break;
      sim.TakeImage(image, std::chrono::milliseconds(0));
      Log("test.bin applied: restarting into the new firmware");
      ok = gadget.Attach(&why) && Announce(gadget, options.ready);
      if (!ok) Log(why);
    }
    std::printf(
        "USB requests: SET_REPORT (Output) %d, interrupt OUT %d, GET_REPORT (Input) %d, "
        "refused %d\n",
        gadget.setReports(), gadget.interruptOuts(), gadget.getReports(), gadget.refused());
    std::fflush(stdout);
    if (options.expect == "interrupt" && gadget.setReports() > 0) {
      Log("output reports arrived as SET_REPORT although the interface has an OUT endpoint");
      ok = false;
    }
    if (options.expect == "set-report" && gadget.interruptOuts() > 0) {
      Log("output reports arrived on the interrupt OUT endpoint");
      ok = false;
    }
  }
  return ok ? 0 : 1;
}
