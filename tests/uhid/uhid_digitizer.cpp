/*
 * Drives one uhid digitizer through its life: Open takes the /dev/uhid descriptor, Create starts
 * the answering thread and sends UHID_CREATE2 with a uniq string made per process and per call,
 * WaitForEventNode finds the driver's event node by that string in sysfs, and Touch writes each
 * frame's reports as UHID_INPUT2 events. The thread answers GET_REPORT with the digitizer's
 * feature reports and refuses every SET_REPORT. The destructor sends UHID_DESTROY if the device
 * was created, then stops and joins the thread before closing the descriptor.
 */
#include "uhid_digitizer.h"

#include <fcntl.h>
#include <linux/input.h>
#include <linux/uhid.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "uhid_io.h"

namespace touch::test {
namespace {

// Bound for the whole bind; both messages in WaitForEventNode say 15 s, so they must change with
// this value.
constexpr std::chrono::seconds kBindWait{15};

}  // namespace

std::unique_ptr<UhidDigitizer> UhidDigitizer::Open(std::string* why) {
  const int fd = OpenUhid(why);
  if (fd < 0) return nullptr;
  return std::unique_ptr<UhidDigitizer>(new UhidDigitizer(fd));
}

UhidDigitizer::~UhidDigitizer() {
  // exchange clears the flag as it reads it, so the destroy event goes out at most once, and only
  // after a successful Create.
  if (created_.exchange(false)) {
    auto event = std::make_unique<uhid_event>();
    std::memset(event.get(), 0, sizeof *event);
    event->type = UHID_DESTROY;
    (void)Send(*event);
  }
  // ServeUhidEvents looks at stop_ at least every 50 ms, so the join is bounded; joining before
  // close keeps the thread from polling a closed descriptor.
  stop_ = true;
  if (thread_.joinable()) thread_.join();
  ::close(fd_);
}

bool UhidDigitizer::Send(const uhid_event& event) { return SendUhidEvent(fd_, event); }

bool UhidDigitizer::Create(uint16_t vendorId, uint16_t productId, std::string* why) {
  // The thread starts before UHID_CREATE2 is sent, so it is already reading when the driver asks
  // for feature reports while it binds; it keeps running if the create is refused and is joined by
  // the destructor.
  thread_ = std::thread([this] { Serve(); });
  // serial counts calls within this process, so two digitizers in one run get distinct uniq
  // strings, e.g. touch-digitizer-4242-1 and then touch-digitizer-4242-2.
  static int serial = 0;
  uniq_ = "touch-digitizer-" + std::to_string(::getpid()) + "-" + std::to_string(++serial);
  const auto event = CreateEvent({.name = "touch-utility test panel",
                                  .phys = "touch-utility/uhid-panel",
                                  .uniq = uniq_,
                                  .vendorId = vendorId,
                                  .productId = productId},
                                 sim::DigitizerReportDescriptor());
  if (!Send(*event)) {
    *why = std::string("UHID_CREATE2 was refused: ") + std::strerror(errno);
    return false;
  }
  created_ = true;
  return true;
}

std::string UhidDigitizer::FindEventNode(bool* inputSeen) const {
  namespace fs = std::filesystem;
  std::error_code ec;
  const std::string mark = "HID_UNIQ=" + uniq_;
  // When the directory cannot be read, ec is set and the loop runs zero times, so the result is an
  // empty string.
  for (const fs::directory_entry& hid : fs::directory_iterator("/sys/bus/hid/devices", ec)) {
    std::ifstream uevent(hid.path() / "uevent");
    bool ours = false;
    // The device is ours only if a whole uevent line equals HID_UNIQ=<uniq_>; the lines after a
    // match are still read.
    for (std::string line; std::getline(uevent, line);) ours = ours || line == mark;
    if (!ours) continue;
    // The input directory can exist before its eventN child does; inputSeen records that the
    // driver got this far, which picks the error message.
    for (const fs::directory_entry& input : fs::directory_iterator(hid.path() / "input", ec)) {
      *inputSeen = true;
      for (const fs::directory_entry& e : fs::directory_iterator(input.path(), ec)) {
        const std::string name = e.path().filename().string();
        // The first entry whose name begins with event wins, e.g. event7 gives /dev/input/event7.
        if (name.rfind("event", 0) == 0) return "/dev/input/" + name;
      }
    }
  }
  return {};
}

bool UhidDigitizer::WaitForEventNode(std::string* why) {
  // hid-multitouch asks for the contact count maximum while it binds, then adds the input
  // device from the kernel's worker: look until it is there, for a bounded time.
  const auto deadline = std::chrono::steady_clock::now() + kBindWait;
  bool inputSeen = false;
  while (std::chrono::steady_clock::now() < deadline) {
    eventNode_ = FindEventNode(&inputSeen);
    // The sysfs name can appear before the device file does, so both must be there before this
    // counts as found.
    if (!eventNode_.empty() && ::access(eventNode_.c_str(), F_OK) == 0) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  // On failure eventNode() is empty rather than holding a name whose file never appeared.
  eventNode_.clear();
  *why = inputSeen ? "the uhid digitizer's input device has no event node after 15 s: evdev "
                     "is not loaded (modprobe evdev)"
                   : "the kernel made no input device for the uhid digitizer within 15 s: "
                     "hid-multitouch did not bind it (modprobe hid-multitouch)";
  return false;
}

bool UhidDigitizer::Touch(const std::vector<sim::Contact>& frame) {
  // A frame can take several reports; the first failed write returns false and leaves the
  // remaining reports unsent.
  for (const std::vector<uint8_t>& report : sim::DigitizerFrame(frame)) {
    auto event = std::make_unique<uhid_event>();
    std::memset(event.get(), 0, sizeof *event);
    event->type = UHID_INPUT2;
    // Each report must fit in input2.data, as it is copied there whole.
    event->u.input2.size = static_cast<uint16_t>(report.size());
    std::memcpy(event->u.input2.data, report.data(), report.size());
    if (!Send(*event)) return false;
  }
  return true;
}

void UhidDigitizer::Serve() {
  // One reply buffer serves every event and is zeroed before each, so no field of an earlier reply
  // carries into the next.
  auto reply = std::make_unique<uhid_event>();
  ServeUhidEvents(fd_, stop_, [&](const uhid_event& got) {
    const uhid_event* event = &got;
    std::memset(reply.get(), 0, sizeof *reply);
    if (event->type == UHID_GET_REPORT) {
      reply->type = UHID_GET_REPORT_REPLY;
      // The reply carries the request's id so the kernel can match it to the request that waits
      // for it.
      reply->u.get_report_reply.id = event->u.get_report.id;
      // Only feature requests are looked up; any other report type, or a report number
      // DigitizerFeature does not know, is answered with EIO.
      const auto feature = event->u.get_report.rtype == UHID_FEATURE_REPORT
                               ? sim::DigitizerFeature(event->u.get_report.rnum)
                               : std::nullopt;
      if (feature) {
        ++featureRequests_;
        std::memcpy(reply->u.get_report_reply.data, feature->data(), feature->size());
        reply->u.get_report_reply.size = static_cast<uint16_t>(feature->size());
      } else {
        reply->u.get_report_reply.err = EIO;
      }
      (void)Send(*reply);
    } else if (event->type == UHID_SET_REPORT) {  // the digitizer takes no settings
      // Every SET_REPORT is refused with EIO whatever its type; events of other types get no reply
      // at all.
      reply->type = UHID_SET_REPORT_REPLY;
      reply->u.set_report_reply.id = event->u.set_report.id;
      reply->u.set_report_reply.err = EIO;
      (void)Send(*reply);
    }
  });
}

}  // namespace touch::test
