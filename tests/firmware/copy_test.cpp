// The copy onto the disk itself: what a failing write looks like.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <cerrno>
#include <csignal>
#include <filesystem>

#include "firmware/firmware_copy.h"
#include "support/temp_dir.h"

namespace touch {
namespace {

using test::Pattern;
using test::WriteFile;

// A file-size limit makes the disk "fill up" part-way through, as a full or failing medium would.
class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t bytes) {
    ::getrlimit(RLIMIT_FSIZE, &before_);
    previous_ = std::signal(SIGXFSZ, SIG_IGN);
    rlimit limited = before_;
    limited.rlim_cur = bytes;
    ::setrlimit(RLIMIT_FSIZE, &limited);
  }
  ~FileSizeLimit() {
    ::setrlimit(RLIMIT_FSIZE, &before_);
    std::signal(SIGXFSZ, previous_);
  }
  FileSizeLimit(const FileSizeLimit&) = delete;
  FileSizeLimit& operator=(const FileSizeLimit&) = delete;

 private:
  rlimit before_{};
  void (*previous_)(int) = nullptr;
};

TEST(CopyImage, ShortWriteIsNgWithHowFarItGot) {
  test::TempDir dir;
  const std::string disk = dir / "disk";
  std::filesystem::create_directory(disk);
  WriteFile(dir / "new.bin", Pattern(2000, 1));
  for (CopyMethod method : {CopyMethod::kDeleteAndCopy, CopyMethod::kOverwrite}) {
    WriteFile(disk + "/firmware.bin", Pattern(100, 2));  // overwrite grows it past the limit
    const Result<CopiedImage> out = [&] {
      FileSizeLimit limit(1000);
      return CopyImageToDisk(dir / "new.bin", disk, method);
    }();
    ASSERT_FALSE(out.ok());
    EXPECT_EQ(out.kind(), ErrorKind::kFile);
    EXPECT_EQ(out.error().detail, ErrorDetail::kCopyStopped);
    EXPECT_EQ(out.error().size, 1000u) << "how far it came";
    EXPECT_EQ(out.error().numbers, std::vector<uint32_t>{2000});
    EXPECT_EQ(out.error().osError, EFBIG);
  }
}

}  // namespace
}  // namespace touch
