/*
 * These tests cover reading and writing the raw parameter file through LoadParameterFile and
 * SaveParameterFile, inside a scratch directory for each test. A load copies at most the image's
 * size from the file and zero-fills the rest. Every failed load must name the step, the path and
 * the system's reason, and must leave the image untouched. A save must write exactly 1536 bytes,
 * give the same file when repeated, leave no temporary file, and keep the old file when it fails.
 * Cases that depend on permissions run as another user, because root ignores file modes.
 */
#include "model/parameter_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "support/temp_dir.h"
#include "support/unprivileged.h"

namespace touch {
namespace {

namespace fs = std::filesystem;

class ParameterFileTest : public ::testing::Test {
 protected:
  // Byte i is (31i + seed) mod 256. For example, seed 1 at i = 999 gives 30970, stored as 250.
  std::string Write(const std::string& name, size_t size, uint8_t seed) {
    const fs::path path = dir / name;
    std::ofstream out(path, std::ios::binary);
    for (size_t i = 0; i < size; ++i) out.put(static_cast<char>((i * 31 + seed) & 0xFF));
    return path.string();
  }
  static std::vector<char> Bytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
  }
  size_t EntriesInDir() const {
    // Counts every entry in the scratch directory, so a test can prove that nothing besides the
    // expected file was left there.
    return static_cast<size_t>(std::distance(fs::directory_iterator(dir), {}));
  }

  // scratch is declared before dir, so the directory already exists when dir is initialised from
  // its path; swapping the two would copy an empty path.
  test::TempDir scratch;
  const fs::path dir = scratch.path();
};

TEST_F(ParameterFileTest, ShortFileLeavesZerosAndLongFileIsCut) {
  ParameterImage image;
  // With the image prefilled with 0xAA, zeros from byte 1000 on prove that the load cleared the
  // tail rather than skipping it.
  image.fill(0xAA);
  ASSERT_TRUE(LoadParameterFile(Write("short.par", 1000, 1), image).ok());
  EXPECT_EQ(image[999], static_cast<uint8_t>((999 * 31 + 1) & 0xFF));
  for (size_t i = 1000; i < image.size(); ++i) ASSERT_EQ(image[i], 0) << i;

  ASSERT_TRUE(LoadParameterFile(Write("huge.par", 100000, 2), image).ok());
  // Byte 1535, the last one, shows that a 100000-byte file is cut to size rather than refused.
  EXPECT_EQ(image[1535], static_cast<uint8_t>((1535 * 31 + 2) & 0xFF));
}

TEST_F(ParameterFileTest, UnusableFilesFailNamingPathAndReasonAndChangeNothing) {
  ParameterImage image;
  image.fill(0x5A);
  // A copy to compare against after all four failed loads.
  const ParameterImage before = image;

  const std::string missing = (dir / "missing.par").string();
  Status result = LoadParameterFile(missing, image);
  EXPECT_FALSE(result.ok());
  EXPECT_EQ(result.error().step, FailedStep::kReadParameterFile);
  EXPECT_EQ(result.error().path, missing);
  EXPECT_NE(result.error().subject.find("No such file or directory"), std::string::npos)
      << result.error().subject;

  // Passing the directory itself must fail, with a reason that mentions a directory.
  result = LoadParameterFile(dir.string(), image);
  EXPECT_FALSE(result.ok());
  EXPECT_NE(result.error().subject.find("directory"), std::string::npos) << result.error().subject;

  result = LoadParameterFile(Write("empty.par", 0, 0), image);
  EXPECT_FALSE(result.ok());
  EXPECT_EQ(result.error().detail, ErrorDetail::kEmptyFile);

  const std::string fifo = (dir / "fifo.par").string();
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  // The FIFO has no writer, so opening it for reading would wait indefinitely; the refusal has to
  // come from its file type.
  result = LoadParameterFile(fifo, image);  // must not block
  EXPECT_FALSE(result.ok());
  EXPECT_NE(result.error().subject.find("not a regular file"), std::string::npos)
      << result.error().subject;

  EXPECT_EQ(image, before);
}

TEST_F(ParameterFileTest, UnreadableFileFails) {
  // Root reads files regardless of their mode: as root, the reading runs as nobody.
  const std::string path = Write("locked.par", 1536, 3);
  // With mode none on the file and others_exec on the directory, another user can reach the file
  // but not read it, so the reason is "Permission denied" rather than a missing path.
  fs::permissions(path, fs::perms::none);
  fs::permissions(dir, fs::perms::owner_all | fs::perms::others_exec);
  // The lambda's result is compared with 0, so it returns 0 only when the load fails for lack of
  // permission.
  EXPECT_EQ(test::RunUnprivileged([&] {
              ParameterImage image{};
              const Status result = LoadParameterFile(path, image);
              return !result.ok() &&
                             result.error().subject.find("Permission denied") != std::string::npos
                         ? 0
                         : 1;
            }),
            0);
}

TEST_F(ParameterFileTest, SaveWritesExactly1536BytesAndTwiceGivesTheSameFile) {
  ParameterImage image{};
  // Byte i is i * 7 mod 256, which varies across the image; for example, i = 8 gives 0x38.
  for (size_t i = 0; i < image.size(); ++i) image[i] = static_cast<uint8_t>(i * 7);
  const fs::path path = dir / "zantor_touch_para.par";
  ASSERT_TRUE(SaveParameterFile(path.string(), image).ok());
  const auto first = Bytes(path);
  ASSERT_EQ(first.size(), 1536u);
  EXPECT_TRUE(std::equal(first.begin(), first.end(), image.begin(),
                         [](char a, uint8_t b) { return static_cast<uint8_t>(a) == b; }));
  ASSERT_TRUE(SaveParameterFile(path.string(), image).ok());
  // A second save over an existing file must give identical bytes.
  EXPECT_EQ(Bytes(path), first);
  EXPECT_EQ(EntriesInDir(), 1u);  // no temporary file left behind

  ParameterImage loaded{};
  ASSERT_TRUE(LoadParameterFile(path.string(), loaded).ok());
  EXPECT_EQ(loaded, image);
}

TEST_F(ParameterFileTest, FailedSaveKeepsTheOldFileAndLeavesNoTemporary) {
  const std::string nowhere = (dir / "no-such-dir" / "p.par").string();
  // A missing parent directory counts as a file error, not as bad input.
  Status result = SaveParameterFile(nowhere, ParameterImage{});
  EXPECT_FALSE(result.ok());
  EXPECT_EQ(result.kind(), ErrorKind::kFile);
  EXPECT_EQ(result.error().step, FailedStep::kSaveParameterFile);
  EXPECT_EQ(result.error().path, nowhere);
  EXPECT_NE(result.error().subject.find("No such file or directory"), std::string::npos)
      << result.error().subject;

  // A directory where the file should go is never replaced.
  fs::create_directory(dir / "taken.par");
  result = SaveParameterFile((dir / "taken.par").string(), ParameterImage{});
  EXPECT_FALSE(result.ok());
  EXPECT_EQ(result.kind(), ErrorKind::kBadInput) << "a refused target is the user's choice";
  EXPECT_EQ(result.error().detail, ErrorDetail::kNotRegular);
  EXPECT_TRUE(fs::is_directory(dir / "taken.par"));
  // The only entry is still the directory taken.par; the refused save created nothing beside it.
  EXPECT_EQ(EntriesInDir(), 1u);

  // A file we may write in a folder closed for writing (root writes anyway: as root, the save
  // runs as nobody, whose file it then is).
  const std::string old = Write("old.par", 1536, 9);
  const auto oldBytes = Bytes(old);
  // The ordinary user owns the file and may write it, so only the directory's mode can stop the
  // save.
  test::HandToOrdinaryUser(old);
  // Removing write access from the directory forbids creating any new entry in it, while the file
  // itself stays writable.
  fs::permissions(dir, fs::perms::owner_read | fs::perms::owner_exec | fs::perms::others_read |
                           fs::perms::others_exec);
  test::AsOrdinaryUser([&] {
    const Status denied = SaveParameterFile(old, ParameterImage{});
    EXPECT_FALSE(denied.ok());
    EXPECT_NE(denied.error().subject.find("Permission denied"), std::string::npos)
        << denied.error().subject;
  });
  fs::permissions(dir, fs::perms::owner_all);
  // The earlier contents must be unchanged after the refused save.
  EXPECT_EQ(Bytes(old), oldBytes);
}

}  // namespace
}  // namespace touch
