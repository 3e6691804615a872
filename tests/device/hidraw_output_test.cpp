// Output reports on a hidraw descriptor: SET_REPORT by HIDIOCSOUTPUT, and the one-time move to
// write() on a kernel that refuses that ioctl. A pipe or a FIFO stands in for the hidraw node:
// what write() sent can be read back from it, and the real kernel refuses hidraw ioctls on it.
#include "device/hidraw_output.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/hidraw.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>
#include <vector>

#include "device/hidapi_transport.h"
#include "support/temp_dir.h"

namespace touch {
namespace {

using Bytes = std::vector<uint8_t>;

const Bytes kCommand = {0x02, 0x00, 0x93, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
                        0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
                        0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00};
const Bytes kEntry = {0x50, 0x3C, 0x00, 0x00};

// Whatever is waiting in the read end, without blocking.
Bytes Drain(int fd) {
  Bytes got;
  uint8_t buffer[256];
  ssize_t n = 0;
  while ((n = ::read(fd, buffer, sizeof buffer)) > 0) got.insert(got.end(), buffer, buffer + n);
  return got;
}

// A fake kernel's ioctl: records each request and answers with a fixed result and errno.
struct FakeIoctl {
  FakeIoctl(int result, int error) : result(result), error(error) {}
  int result;
  int error;
  std::vector<unsigned long> requests;
  std::vector<Bytes> reports;

  IoctlCall call(size_t length) {
    return [this, length](int, unsigned long request, void* argument) {
      requests.push_back(request);
      const auto* bytes = static_cast<const uint8_t*>(argument);
      reports.emplace_back(bytes, bytes + length);
      errno = error;
      return result;
    };
  }
};

class HidrawOutput : public testing::Test {
 protected:
  void SetUp() override {
    int fds[2];
    ASSERT_EQ(::pipe2(fds, O_CLOEXEC | O_NONBLOCK), 0);
    read_ = fds[0];
    write_ = fds[1];
  }
  void TearDown() override {
    ::close(read_);
    ::close(write_);
  }
  int read_ = -1;
  int write_ = -1;
};

TEST_F(HidrawOutput, ControlSendsSetReportAndWritesNothing) {
  FakeIoctl kernel(static_cast<int>(kCommand.size()), 0);
  bool writeOnly = false;
  EXPECT_TRUE(SendOutputReport(write_, kCommand.data(), kCommand.size(), OutputTransfer::kControl,
                               &writeOnly, kernel.call(kCommand.size())));
  ASSERT_EQ(kernel.requests.size(), 1u);
  EXPECT_EQ(kernel.requests[0], HIDIOCSOUTPUT(kCommand.size()));
  EXPECT_EQ(kernel.reports[0], kCommand);
  EXPECT_FALSE(writeOnly);
  EXPECT_TRUE(Drain(read_).empty());

  // A short transfer is a failed one.
  kernel.result = 3;
  EXPECT_FALSE(SendOutputReport(write_, kCommand.data(), kCommand.size(), OutputTransfer::kControl,
                                &writeOnly, kernel.call(kCommand.size())));
}

TEST_F(HidrawOutput, AKernelWithoutTheIoctlMovesToWriteOnceAndForGood) {
  for (const int refusal : {ENOTTY, EINVAL}) {
    SCOPED_TRACE(refusal);
    FakeIoctl kernel(-1, refusal);
    bool writeOnly = false;
    ASSERT_TRUE(SendOutputReport(write_, kCommand.data(), kCommand.size(), OutputTransfer::kControl,
                                 &writeOnly, kernel.call(kCommand.size())));
    EXPECT_TRUE(writeOnly);
    EXPECT_EQ(Drain(read_), kCommand) << "the refused report went by write()";

    ASSERT_TRUE(SendOutputReport(write_, kEntry.data(), kEntry.size(), OutputTransfer::kControl,
                                 &writeOnly, kernel.call(kEntry.size())));
    EXPECT_EQ(Drain(read_), kEntry);
    EXPECT_EQ(kernel.requests.size(), 1u) << "the ioctl is asked once, not per report";
  }
}

TEST_F(HidrawOutput, OtherFailuresAreFailedWritesAndInterruptNeverAsks) {
  for (const int failure : {EIO, ENODEV, EPIPE}) {
    SCOPED_TRACE(failure);
    FakeIoctl kernel(-1, failure);
    bool writeOnly = false;
    EXPECT_FALSE(SendOutputReport(write_, kCommand.data(), kCommand.size(),
                                  OutputTransfer::kControl, &writeOnly,
                                  kernel.call(kCommand.size())));
    EXPECT_FALSE(writeOnly) << "a device error says nothing about the kernel";
    EXPECT_TRUE(Drain(read_).empty());
  }

  FakeIoctl kernel(-1, ENOTTY);
  bool writeOnly = false;
  EXPECT_TRUE(SendOutputReport(write_, kEntry.data(), kEntry.size(), OutputTransfer::kInterrupt,
                               &writeOnly, kernel.call(kEntry.size())));
  EXPECT_TRUE(kernel.requests.empty());
  EXPECT_EQ(Drain(read_), kEntry);

  // Nothing to send, or nowhere to send it: no system call at all.
  EXPECT_FALSE(SendOutputReport(write_, kEntry.data(), 0, OutputTransfer::kInterrupt, nullptr));
  EXPECT_FALSE(SendOutputReport(-1, kEntry.data(), kEntry.size(), OutputTransfer::kControl, nullptr,
                                kernel.call(kEntry.size())));
  EXPECT_TRUE(kernel.requests.empty());
}

// The transport end to end on a FIFO in place of /dev/hidrawN, with the real ioctl: the kernel
// refuses hidraw requests on a FIFO, as one before Linux 5.11 refuses HIDIOCSOUTPUT.
TEST(HidrawTransport, FallsBackOnTheRealRefusalAndSaysSoOncePerNode) {
  test::TempDir dir;
  const std::string node = dir / "hidraw7";
  ASSERT_EQ(::mkfifo(node.c_str(), 0600), 0);
  const int reader = ::open(node.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  ASSERT_GE(reader, 0);

  // The node is a FIFO in a folder of the test's own, not hardware: lift the suite's refusal
  // to open devices for this one transport.
  const std::string forbid =
      std::getenv("TOUCH_FORBID_HARDWARE") ? std::getenv("TOUCH_FORBID_HARDWARE") : "";
  ::unsetenv("TOUCH_FORBID_HARDWARE");
  struct Restore {
    std::string value;
    ~Restore() {
      if (!value.empty()) ::setenv("TOUCH_FORBID_HARDWARE", value.c_str(), 1);
    }
  } restore{forbid};

  HidapiTransport transport(dir.path(), OutputTransfer::kControl);
  EXPECT_EQ(transport.Transfer(), OutputTransfer::kControl);
  std::vector<std::string> notices;
  transport.SetNotice([&](const std::string& line) { notices.push_back(line); });
  for (int pass = 0; pass < 2; ++pass) {  // a second open of the node remembers the refusal
    const HidHandle handle = transport.Open(node, nullptr);
    ASSERT_NE(handle, -1);
    EXPECT_TRUE(transport.SetOutputReport(handle, kCommand.data(), kCommand.size()));
    EXPECT_TRUE(transport.SetOutputReport(handle, kEntry.data(), kEntry.size()));
    Bytes both = kCommand;
    both.insert(both.end(), kEntry.begin(), kEntry.end());
    EXPECT_EQ(Drain(reader), both);
    Bytes reply(64, 0);
    reply[0] = 0x04;
    EXPECT_EQ(transport.GetInputReport(handle, reply.data(), reply.size()), -1)
        << "replies come only by GET_REPORT; there is no write() for those";
    transport.Close(handle);
  }
  ASSERT_EQ(notices.size(), 1u);
  EXPECT_NE(notices[0].find(node), std::string::npos) << notices[0];
  EXPECT_NE(notices[0].find("write()"), std::string::npos) << notices[0];
  ::close(reader);
}

}  // namespace
}  // namespace touch
