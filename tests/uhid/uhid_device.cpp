#include "uhid_device.h"

#include <fcntl.h>
#include <linux/input.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "device/hidapi_transport.h"
#include "uhid_io.h"

namespace touch::test {

// The simulated controller's own descriptor: the bridge it stands in for.
const std::vector<uint8_t>& BridgeReportDescriptor() {
  return sim::SimulatedController::ReportDescriptor();
}

std::unique_ptr<UhidDevice> UhidDevice::Open(std::string* why) {
  const int fd = OpenUhid(why);
  if (fd < 0) return nullptr;
  return std::unique_ptr<UhidDevice>(new UhidDevice(fd));
}

UhidDevice::~UhidDevice() {
  Destroy();
  stop_ = true;
  if (thread_.joinable()) thread_.join();
  // Closing the descriptor would also take the device away; it is destroyed explicitly above
  // so the kernel is never left with it should closing be delayed.
  ::close(fd_);
}

bool UhidDevice::Send(const uhid_event& event) { return SendUhidEvent(fd_, event); }

bool UhidDevice::Start(sim::SimulatedController& sim, std::string* why) {
  sim_ = &sim;
  const std::vector<HidInterfaceInfo> listed = sim.Enumerate();
  OpenError openError = OpenError::kNone;
  simHandle_ = listed.empty() ? -1 : sim.Open(listed.front().path, &openError);
  if (simHandle_ == -1) {
    *why = "the simulated controller lists no device to expose";
    return false;
  }
  thread_ = std::thread([this] { Serve(); });

  static int serial = 0;
  uniq_ = "touch-uhid-" + std::to_string(::getpid()) + "-" + std::to_string(++serial);
  const auto event = CreateEvent({.name = "touch-utility test bridge",
                                  .phys = "touch-utility/uhid",
                                  .uniq = uniq_,
                                  .vendorId = listed.front().vendorId,
                                  .productId = listed.front().productId},
                                 BridgeReportDescriptor());
  if (!Send(*event)) {
    *why = std::string("UHID_CREATE2 was refused: ") + std::strerror(errno);
    return false;
  }
  created_ = true;
  return true;
}

bool UhidDevice::WaitForNode(std::string* why) {
  // The kernel adds the device and its hidraw node from a worker; give it a bounded time.
  const auto deadline = std::chrono::steady_clock::now() + kKernelWait;
  while (std::chrono::steady_clock::now() < deadline) {
    node_ = FindHidrawNode();
    if (!node_.empty() && ::access(node_.c_str(), F_OK) == 0) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  // hidraw is there as soon as a HID driver binds the device; without udevd nothing loads
  // hid-generic on its own.
  *why =
      "the kernel made no hidraw node for the uhid device within 5 s: no HID driver bound it "
      "(load hid-generic: modprobe hid-generic)";
  node_.clear();
  return false;
}

void UhidDevice::Destroy() {
  if (!created_.exchange(false)) return;
  auto event = std::make_unique<uhid_event>();
  std::memset(event.get(), 0, sizeof *event);
  event->type = UHID_DESTROY;
  (void)Send(*event);
}

bool UhidDevice::LeftOnEntry() {
  {
    std::lock_guard lock(mutex_);
    if (!leaveOnEntry_ || !sim_->inBootLoader) return false;
  }
  // The kernel's pending SET_REPORT ends with EIO when the device goes before its reply.
  Destroy();
  changed_.notify_all();
  return true;
}

std::string UhidDevice::FindHidrawNode() const {
  namespace fs = std::filesystem;
  std::error_code ec;
  const std::string mark = "HID_UNIQ=" + uniq_;
  for (const fs::directory_entry& entry : fs::directory_iterator("/sys/class/hidraw", ec)) {
    std::ifstream uevent(entry.path() / "device" / "uevent");
    for (std::string line; std::getline(uevent, line);) {
      if (line == mark) return "/dev/" + entry.path().filename().string();
    }
  }
  return {};
}

bool UhidDevice::WaitUntil(const std::function<bool(sim::SimulatedController&)>& check) {
  std::unique_lock lock(mutex_);
  return changed_.wait_for(lock, kKernelWait, [&] { return check(*sim_); });
}

void UhidDevice::Serve() {
  ServeUhidEvents(fd_, stop_, [this](const uhid_event& event) { Answer(event); });
}

void UhidDevice::Answer(const uhid_event& event) {
  switch (event.type) {
    case UHID_OUTPUT: {
      if (event.u.output.rtype != UHID_OUTPUT_REPORT) {
        ++refused_;
        return;
      }
      const size_t size = std::min<size_t>(event.u.output.size, UHID_DATA_MAX);
      {
        std::lock_guard lock(mutex_);
        ++counts_.output;
        (void)sim_->SetOutputReport(simHandle_, event.u.output.data, size);
      }
      if (LeftOnEntry()) return;
      changed_.notify_all();
      return;
    }
    case UHID_GET_REPORT: {
      auto reply = std::make_unique<uhid_event>();
      std::memset(reply.get(), 0, sizeof *reply);
      reply->type = UHID_GET_REPORT_REPLY;
      reply->u.get_report_reply.id = event.u.get_report.id;
      int got = -1;
      if (event.u.get_report.rtype == UHID_INPUT_REPORT) {
        // As from a USB device: the report id first, then the report.
        uint8_t* data = reply->u.get_report_reply.data;
        data[0] = event.u.get_report.rnum;
        std::lock_guard lock(mutex_);
        ++counts_.getReportInput;
        got = sim_->GetInputReport(simHandle_, data, sim::kSimReportLength);
      } else {
        ++refused_;
      }
      reply->u.get_report_reply.err = got < 0 ? EIO : 0;
      reply->u.get_report_reply.size = static_cast<uint16_t>(std::max(got, 0));
      (void)Send(*reply);
      changed_.notify_all();
      return;
    }
    case UHID_SET_REPORT: {  // output reports as the bridge takes them; it has no feature ones
      auto reply = std::make_unique<uhid_event>();
      std::memset(reply.get(), 0, sizeof *reply);
      reply->type = UHID_SET_REPORT_REPLY;
      reply->u.set_report_reply.id = event.u.set_report.id;
      bool taken = false;
      if (event.u.set_report.rtype == UHID_OUTPUT_REPORT) {
        const size_t size = std::min<size_t>(event.u.set_report.size, UHID_DATA_MAX);
        std::lock_guard lock(mutex_);
        ++counts_.setReportOutput;
        taken = sim_->SetOutputReport(simHandle_, event.u.set_report.data, size);
      } else {
        ++refused_;
      }
      if (LeftOnEntry()) return;  // no reply: the controller is gone
      reply->u.set_report_reply.err = taken ? 0 : EIO;
      (void)Send(*reply);
      changed_.notify_all();
      return;
    }
    default:  // start, stop, open, close: nothing to answer
      return;
  }
}

std::vector<HidInterfaceInfo> OneNodeTransport::Enumerate() {
  std::vector<HidInterfaceInfo> listed = inner_.Enumerate();
  std::erase_if(listed, [this](const HidInterfaceInfo& info) {
    return SplitCollectionPath(info.path).node != node_;
  });
  return listed;
}

}  // namespace touch::test
