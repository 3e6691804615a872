// Output reports on an open hidraw descriptor, sent the way the bridge was built for.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>

#include "device/hid_transport.h"

namespace touch {

// ioctl(2) as the sender calls it; tests hand in their own to play an older kernel.
using IoctlCall = std::function<int(int fd, unsigned long request, void* argument)>;

// Sends one output report (data[0] is the report id) on a hidraw descriptor.
// kControl: HIDIOCSOUTPUT, the kernel's SET_REPORT of type Output. A kernel without that ioctl
// (before Linux 5.11) rejects it with ENOTTY or EINVAL: the report then goes by write() and
// *writeOnly turns true, so the caller keeps using write() for that device without asking
// again. kInterrupt, or *writeOnly already true: write(). True when the whole report went;
// errno tells why not.
[[nodiscard]] bool SendOutputReport(int fd, const uint8_t* data, size_t length,
                                    OutputTransfer transfer, bool* writeOnly,
                                    const IoctlCall& ioctlCall = {});

// Fetches one input report of the id in data[0] with HIDIOCGINPUT (GET_REPORT, type Input).
// The number of bytes received, the report id included, or -1.
[[nodiscard]] int GetInputReport(int fd, uint8_t* data, size_t length,
                                 const IoctlCall& ioctlCall = {});

}  // namespace touch
