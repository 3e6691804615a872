/*
 * Moves reports on an open hidraw descriptor: output reports by write(), input reports by the
 * HIDIOCGINPUT ioctl, each retried while a signal interrupts it, plus a check of a kernel release
 * against the first one offering that ioctl.
 */
#include "device/hidraw_output.h"

#include <linux/hidraw.h>
#include <sys/ioctl.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>

namespace touch {
namespace {

int CallIoctl(const IoctlCall& ioctlCall, int fd, unsigned long request, void* argument) {
  // A supplied call replaces the real ioctl entirely, EINTR retry included.
  if (ioctlCall) return ioctlCall(fd, request, argument);
  int result = 0;
  do {
    result = ::ioctl(fd, request, argument);
  } while (result < 0 && errno == EINTR);
  return result;
}

bool WriteReport(int fd, const uint8_t* data, size_t length) {
  ssize_t written = 0;
  do {
    written = ::write(fd, data, length);
  } while (written < 0 && errno == EINTR);
  // A short write counts as failure; the rest is never sent.
  return written == static_cast<ssize_t>(length);
}

}  // namespace

bool SendOutputReport(int fd, const uint8_t* data, size_t length) {
  // hidraw takes at most 4096 bytes.
  if (fd < 0 || data == nullptr || length == 0 || length > 4096) {
    errno = EINVAL;
    return false;
  }
  return WriteReport(fd, data, length);
}

bool KernelHasInputReportIoctl(std::string_view release) {
  unsigned major = 0;
  unsigned minor = 0;
  const std::string text(release);
  // "6.1.0-13-amd64" reads as 6 and 1 and passes, "5.10.0" fails; text not starting with two
  // numbers passes.
  if (std::sscanf(text.c_str(), "%u.%u", &major, &minor) != 2) return true;
  return major > 5 || (major == 5 && minor >= 11);
}

std::string KernelTooOld() {
  utsname name{};
  // A failing uname gives "", as if the kernel were new enough.
  if (::uname(&name) != 0) return {};
  return KernelHasInputReportIoctl(name.release) ? std::string() : std::string(name.release);
}

int GetInputReport(int fd, uint8_t* data, size_t length, const IoctlCall& ioctlCall) {
  // Not even the report id fits into an empty buffer.
  if (fd < 0 || data == nullptr || length == 0 || length > 4096) return -1;
  // The length is encoded into the request, so the kernel fills at most length bytes.
  const int got = CallIoctl(ioctlCall, fd, HIDIOCGINPUT(length), data);
  return got < 0 ? -1 : got;
}

}  // namespace touch
