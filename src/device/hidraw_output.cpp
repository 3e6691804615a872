#include "device/hidraw_output.h"

#include <linux/hidraw.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <climits>

namespace touch {
namespace {

int CallIoctl(const IoctlCall& ioctlCall, int fd, unsigned long request, void* argument) {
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
  return written == static_cast<ssize_t>(length);
}

}  // namespace

bool SendOutputReport(int fd, const uint8_t* data, size_t length, OutputTransfer transfer,
                      bool* writeOnly, const IoctlCall& ioctlCall) {
  // The ioctl's size field has 14 bits; hidraw takes at most 4096 bytes anyway.
  if (fd < 0 || data == nullptr || length == 0 || length > 4096) {
    errno = EINVAL;
    return false;
  }
  if (transfer == OutputTransfer::kControl && (writeOnly == nullptr || !*writeOnly)) {
    // The kernel reads the report from the buffer; the ioctl's declared direction is read and
    // write, so hand it a pointer it may use either way.
    const int sent = CallIoctl(ioctlCall, fd, HIDIOCSOUTPUT(length),
                               const_cast<uint8_t*>(data));  // NOLINT: the kernel only reads
    if (sent >= 0) return static_cast<size_t>(sent) == length;
    if (errno != ENOTTY && errno != EINVAL) return false;
    if (writeOnly != nullptr) *writeOnly = true;
  }
  return WriteReport(fd, data, length);
}

int GetInputReport(int fd, uint8_t* data, size_t length, const IoctlCall& ioctlCall) {
  // Not even the report id fits into an empty buffer.
  if (fd < 0 || data == nullptr || length == 0 || length > 4096) return -1;
  const int got = CallIoctl(ioctlCall, fd, HIDIOCGINPUT(length), data);
  return got < 0 ? -1 : got;
}

}  // namespace touch
