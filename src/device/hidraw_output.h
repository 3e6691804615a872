// Reports on an open hidraw descriptor.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "device/hid_transport.h"

namespace touch {

// ioctl(2) as the sender calls it; tests hand in their own to play an older kernel.
using IoctlCall = std::function<int(int fd, unsigned long request, void* argument)>;

// Sends one output report (data[0] is the report id) on a hidraw descriptor by write(). The
// kernel picks the way (output_path.h): write() and HIDIOCSOUTPUT end in the same call, and
// write() is there on every kernel. True when the whole report went; errno tells why not.
[[nodiscard]] bool SendOutputReport(int fd, const uint8_t* data, size_t length);

// HIDIOCGINPUT, which fetches the bridge's replies, came with Linux 5.11: whether a kernel
// release ("6.1.0-13-amd64") has it. Unparsable text counts as new enough.
inline constexpr const char* kMinimumKernel = "5.11";
[[nodiscard]] bool KernelHasInputReportIoctl(std::string_view release);
// The running kernel's release when it is older than kMinimumKernel, else "".
[[nodiscard]] std::string KernelTooOld();

// Fetches one input report of the id in data[0] with HIDIOCGINPUT (GET_REPORT, type Input).
// The number of bytes received, the report id included, or -1.
[[nodiscard]] int GetInputReport(int fd, uint8_t* data, size_t length,
                                 const IoctlCall& ioctlCall = {});

}  // namespace touch
