/*
 * Checks the firmware image builder against its layout: program bytes from offset 0, the parameter
 * table at 0x7000 to 0x75FF, 0xFF elsewhere, and a 32-bit little-endian checksum stored at 0x71FC.
 * The checksum is recomputed here from raw bytes, apart from the builder. The file-writing
 * function is tested for its output, for naming the input it could not use, and for leaving no
 * extra files. The unwritable-folder case runs unprivileged, because root ignores directory
 * permissions.
 */
#include "firmware/image_builder.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "support/temp_dir.h"
#include "support/unprivileged.h"
#include "words/error_words.h"

namespace touch {
namespace {

using test::Pattern;
using test::ReadFile;
using test::TempDir;
using test::WriteFile;

// Summed independently of the builder: word by word over the two documented ranges.
uint32_t ExpectedChecksum(const FirmwareImage& image) {
  uint32_t sum = 0;
  // Words are little-endian: bytes 01 02 03 04 read as 0x04030201.
  const auto word = [&](size_t at) {
    return uint32_t{image[at]} | uint32_t{image[at + 1]} << 8 | uint32_t{image[at + 2]} << 16 |
           uint32_t{image[at + 3]} << 24;
  };
  // 0 through 0x6FFC is 7168 words and 0x7200 through 0x73FC is 128. The block 0x7000 to 0x71FF,
  // which holds the stored sum, is skipped, and so is everything from 0x7400 up.
  for (size_t at = 0; at <= 0x6FFC; at += 4) sum += word(at);
  for (size_t at = 0x7200; at <= 0x73FC; at += 4) sum += word(at);
  return sum;
}

// The stored sum lies inside the skipped block, so writing it cannot change the sum it records.
uint32_t StoredChecksum(const FirmwareImage& image) {
  return uint32_t{image[0x71FC]} | uint32_t{image[0x71FD]} << 8 | uint32_t{image[0x71FE]} << 16 |
         uint32_t{image[0x71FF]} << 24;
}

struct LayoutCase {
  const char* name;
  size_t programSize;
  size_t parameterSize;
};

class ImageLayout : public testing::TestWithParam<LayoutCase> {};

TEST_P(ImageLayout, ProgramParametersPaddingAndChecksum) {
  const LayoutCase& c = GetParam();
  const auto program = Pattern(c.programSize, 0x11);
  const auto parameters = Pattern(c.parameterSize, 0x5A);
  const FirmwareImage image = BuildFirmwareImage(program, parameters);

  for (size_t at = 0; at < kFirmwareImageSize; ++at) {
    uint8_t expected = 0xFF;
    // The parameter window is checked first, so it overrides program bytes. A program longer than
    // 0x7000 loses that stretch but keeps its bytes past 0x7600.
    if (at >= 0x7000 && at < 0x7600) {
      const size_t p = at - 0x7000;
      expected = p < parameters.size() ? parameters[p] : 0x00;  // the table is zero-filled
    } else if (at < program.size()) {
      expected = program[at];
    }
    // The four checksum bytes sit 508 bytes into the parameter window, so they hold the sum rather
    // than parameter data.
    if (at >= 0x71FC && at < 0x7200) continue;
    ASSERT_EQ(image[at], expected) << "offset 0x" << std::hex << at;
  }
  EXPECT_EQ(StoredChecksum(image), ExpectedChecksum(image));
  EXPECT_EQ(ImageChecksum(image), ExpectedChecksum(image));
}

// The last case gives a program longer than the image and 2000 parameter bytes for a 1536-byte
// window, so both are cut to fit.
INSTANTIATE_TEST_SUITE_P(Sizes, ImageLayout,
                         testing::Values(LayoutCase{"Program1000FullParameters", 1000, 1536},
                                         LayoutCase{"ShortParameterFileLeavesZeros", 1000, 700},
                                         LayoutCase{"ProgramBeyond0x7600KeepsItsTail", 0x7E00,
                                                    1536},
                                         LayoutCase{"ProgramLongerThanImageIsCut", 0x9000, 2000}),
                         [](const auto& info) { return std::string(info.param.name); });

// Expected sum is 1 + 4 + 8 = 13. The bytes at 0x7000, 0x7400 and 0x7FFF lie outside both ranges.
TEST(ImageChecksum, LeavesOutTheChecksumBlockAndTheRegisterArea) {
  FirmwareImage image{};
  image[0x6FFC] = 1;   // summed
  image[0x7000] = 2;   // the checksum's own block: not summed
  image[0x7200] = 4;   // summed
  image[0x73FC] = 8;   // summed, last word
  image[0x7400] = 16;  // register area: not summed
  image[0x7FFF] = 32;
  EXPECT_EQ(ImageChecksum(image), 13u);
  // Carries wrap modulo 2^32.
  image.fill(0xFF);
  // All 0xFF makes each of the 7296 words 0xFFFFFFFF. The cast reduces the product modulo 2^32,
  // which gives 2^32 - 7296.
  EXPECT_EQ(ImageChecksum(image), static_cast<uint32_t>(0xFFFFFFFFull * (7168 + 128)));
}

class Generate : public testing::Test {
 protected:
  TempDir dir;
  std::string program = dir / "app.FW";
  std::string parameters = dir / "tuning.par";
  std::string output = dir / "firmware.bin";

  void SetUp() override {
    WriteFile(program, Pattern(1000, 3));
    WriteFile(parameters, Pattern(1536, 9));
  }
  // Counting the folder's entries exposes any temporary file the writer leaves behind.
  size_t Entries() const {
    return static_cast<size_t>(std::distance(std::filesystem::directory_iterator(dir.path()), {}));
  }
};

TEST_F(Generate, WritesTheBuiltImage) {
  const Status r = GenerateFirmwareFile(program, parameters, output);
  ASSERT_TRUE(r.ok()) << r.message();
  EXPECT_STREQ(kFirmwareGenerated, "firmware.bin generated!");
  const FirmwareImage built = BuildFirmwareImage(Pattern(1000, 3), Pattern(1536, 9));
  EXPECT_EQ(ReadFile(output), std::vector<uint8_t>(built.begin(), built.end()));
  // Three entries: the two inputs and the output.
  EXPECT_EQ(Entries(), 3u) << "no temporary file left beside the output";
}

TEST_F(Generate, UnreadableInputWritesNothingAndSaysWhichAndWhy) {
  WriteFile(output, {1, 2, 3});  // an earlier image stays as it was
  WriteFile(dir / "empty.par", {});
  std::filesystem::create_directory(dir / "folder.FW");
  struct Case {
    std::string program, parameters, expectedStart, expectedReason;
  };
  // An empty path gets a prompt instead of a reason, so expectedReason is empty, and every text
  // contains the empty string.
  const Case cases[] = {
      {dir / "missing.FW", parameters, "The program file", "No such file or directory"},
      {program, dir / "missing.par", "Cannot read parameter file", "No such file or directory"},
      {dir / "folder.FW", parameters, "The program file", "it is a directory"},
      {program, dir / "empty.par", "Cannot read parameter file", "the file is empty"},
      {"", parameters, "Choose a binary (*.fw) file first.", ""},
      {program, "", "Choose a parameters file (*.par) first.", ""},
  };
  for (const Case& c : cases) {
    const Status r = GenerateFirmwareFile(c.program, c.parameters, output);
    EXPECT_FALSE(r.ok());
    const std::string said = ErrorText(r.error());
    EXPECT_EQ(r.kind(), ErrorKind::kBadInput) << "an input that cannot be used: " << said;
    EXPECT_TRUE(said.starts_with(c.expectedStart)) << said;
    EXPECT_NE(said.find(c.expectedReason), std::string::npos) << said;
    EXPECT_EQ(ReadFile(output), (std::vector<uint8_t>{1, 2, 3}));
  }
  // Five entries: the two inputs, the output, empty.par and folder.FW.
  EXPECT_EQ(Entries(), 5u) << "no temporary file left beside the output";
}

TEST_F(Generate, UnwritableDirectoryFailsWithTheReason) {
  // Root writes into read-only directories: as root, the generating runs as nobody.
  const std::string locked = dir / "locked";
  std::filesystem::create_directory(locked);
  ::chmod(dir.path().c_str(), 0755);
  ::chmod(locked.c_str(), 0555);
  EXPECT_EQ(test::RunUnprivileged([&] {
              const Status r = GenerateFirmwareFile(program, parameters, locked + "/firmware.bin");
              // The lambda returns 0 only when all four conditions hold, so any mismatch shows
              // only as 1.
              return !r.ok() && r.kind() == ErrorKind::kFile &&
                             r.error().step == FailedStep::kWriteImage &&
                             r.error().subject.find("Permission denied") != std::string::npos
                         ? 0
                         : 1;
            }),
            0);
  ::chmod(locked.c_str(), 0755);
  // No output and no partial temporary file were left in the locked folder.
  EXPECT_TRUE(std::filesystem::is_empty(locked));
}

}  // namespace
}  // namespace touch
