/*
 * Helpers that both uhid devices build on: opening /dev/uhid, writing one uhid_event per write
 * call, filling a UHID_CREATE2 request, and a poll loop that hands each event it reads to a
 * callback.
 */
#include "uhid_io.h"

#include <fcntl.h>
#include <linux/input.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace touch::test {
namespace {

template <size_t N>
void CopyText(uint8_t (&field)[N], const std::string& text) {
  // Keeps at most N - 1 bytes so the field always ends in a zero, e.g. N = 8 and "abcdefghij" keep
  // "abcdefg" and the terminating zero.
  const size_t n = std::min(text.size(), N - 1);
  std::memcpy(field, text.data(), n);
  field[n] = 0;
}

}  // namespace

int OpenUhid(std::string* why) {
  const int fd = ::open("/dev/uhid", O_RDWR | O_CLOEXEC);
  if (fd < 0) *why = std::string("/dev/uhid cannot be opened for writing: ") + std::strerror(errno);
  return fd;
}

bool SendUhidEvent(int fd, const uhid_event& event) {
  for (;;) {
    const ssize_t n = ::write(fd, &event, sizeof event);
    if (n < 0 && errno == EINTR) continue;
    // A short write counts as a failure and is not retried.
    return n == static_cast<ssize_t>(sizeof event);
  }
}

std::unique_ptr<uhid_event> CreateEvent(const UhidIdentity& identity,
                                        const std::vector<uint8_t>& descriptor) {
  auto event = std::make_unique<uhid_event>();
  std::memset(event.get(), 0, sizeof *event);
  event->type = UHID_CREATE2;
  uhid_create2_req& create = event->u.create2;
  CopyText(create.name, identity.name);
  CopyText(create.phys, identity.phys);
  CopyText(create.uniq, identity.uniq);
  // A descriptor longer than rd_data is cut to fit instead of being refused.
  const size_t size = std::min(descriptor.size(), sizeof create.rd_data);
  create.rd_size = static_cast<uint16_t>(size);
  std::memcpy(create.rd_data, descriptor.data(), size);
  create.bus = BUS_USB;
  create.vendor = identity.vendorId;
  create.product = identity.productId;
  create.version = 0x0100;
  return event;
}

void ServeUhidEvents(int fd, const std::atomic<bool>& stop,
                     const std::function<void(const uhid_event&)>& answer) {
  auto event = std::make_unique<uhid_event>();
  while (!stop) {
    pollfd waiting{.fd = fd, .events = POLLIN, .revents = 0};
    const int ready = ::poll(&waiting, 1, 50);
    // A poll error other than EINTR ends the loop; EINTR and a timeout both go back to checking
    // stop.
    if (ready < 0 && errno != EINTR) return;
    if (ready <= 0) continue;
    // A hang-up or an invalid descriptor ends the loop, so the serving thread exits once the other
    // end is gone.
    if ((waiting.revents & (POLLERR | POLLHUP | POLLNVAL)) != 0) return;
    // A failed or empty read is skipped and does not end the loop.
    if (::read(fd, event.get(), sizeof *event) <= 0) continue;
    answer(*event);
  }
}

}  // namespace touch::test
