// The firmware image is built from a program file and a parameter file the user picks: any
// lengths, any bytes. The image is always 32 KiB with each input in its place and the checksum
// the boot loader checks; generating the file refuses an empty input and otherwise writes
// exactly the built image.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <span>
#include <string>
#include <vector>

#include "firmware/image_builder.h"
#include "fuzz_support.h"
#include "model/image_layout.h"
#include "words/error_words.h"

namespace {

using touch::fuzz::InputCursor;
using touch::fuzz::Require;

uint32_t StoredChecksum(const touch::FirmwareImage& image) {
  const size_t at = touch::kImageChecksumOffset;
  return static_cast<uint32_t>(image[at]) | static_cast<uint32_t>(image[at + 1]) << 8 |
         static_cast<uint32_t>(image[at + 2]) << 16 | static_cast<uint32_t>(image[at + 3]) << 24;
}

// What each byte of the image must be, the checksum's four bytes aside: the parameter block
// (zero-padded) at 0x7000, the program elsewhere, 0xFF where the program ends early.
void CheckImage(const touch::FirmwareImage& image, std::span<const uint8_t> program,
                std::span<const uint8_t> parameters) {
  const size_t table = touch::kImageParameterOffset;
  const size_t sum = touch::kImageChecksumOffset;
  for (size_t at = 0; at < image.size(); ++at) {
    if (at >= sum && at < sum + 4) continue;
    uint8_t expected = 0xFF;
    if (at >= table && at < table + touch::kImageParameterLength) {
      expected = at - table < parameters.size() ? parameters[at - table] : 0;
    } else if (at < program.size()) {
      expected = program[at];
    }
    Require(image[at] == expected, "program at 0, parameters at 0x7000, 0xFF elsewhere");
  }
  Require(StoredChecksum(image) == touch::ImageChecksum(image),
          "the stored checksum is the image's");
}

std::vector<uint8_t> ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace

// Input layout: @0 length of the program part (word, scaled up so that whole-size programs
// occur), then the program bytes, then the parameter bytes.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  InputCursor input(data, size);
  const size_t programLength = static_cast<size_t>(input.Word()) % 0x9000;
  std::vector<uint8_t> program(programLength, 0xFF);
  const std::span<const uint8_t> programBytes = input.Take(programLength);
  std::copy(programBytes.begin(), programBytes.end(), program.begin());
  const std::span<const uint8_t> parameters = input.Rest();

  const touch::FirmwareImage image = touch::BuildFirmwareImage(program, parameters);
  CheckImage(image, program, parameters);

  const std::string programPath = touch::fuzz::WriteScratchFile("program.FW", program);
  const std::string parameterPath = touch::fuzz::WriteScratchFile("para.par", parameters);
  const std::string outputPath = touch::fuzz::ScratchDir() + "/firmware.bin";
  std::remove(outputPath.c_str());
  const touch::Status result = touch::GenerateFirmwareFile(programPath, parameterPath, outputPath);
  Require(result.ok() || !touch::ErrorText(result.error()).empty(),
          "a failure always says what happened");
  if (program.empty() || parameters.empty()) {
    Require(!result.ok(), "an empty input is refused");
    Require(ReadAll(outputPath).empty(), "nothing is written on failure");
    return 0;
  }
  // A parameter file is a whole parameter area (1536 bytes), or its text form; any other
  // length is refused rather than padded.
  if (!result.ok()) {
    Require(parameters.size() != touch::image::kSize, "a whole parameter area is taken");
    Require(ReadAll(outputPath).empty(), "nothing is written on failure");
    return 0;
  }
  if (parameters.size() != touch::image::kSize) return 0;  // read as the text form
  const std::vector<uint8_t> written = ReadAll(outputPath);
  Require(
      written.size() == image.size() && std::equal(written.begin(), written.end(), image.begin()),
      "the file holds the built image");
  return 0;
}
