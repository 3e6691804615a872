#include "firmware/image_builder.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "common/file_io.h"
#include "common/little_endian.h"
#include "model/parameter_source.h"

namespace touch {

namespace {

// Word ranges the boot loader sums: the program area, and the parameter block after
// the checksum's own 512-byte block. [first, end) in bytes.
struct SumRange {
  size_t first;
  size_t end;
};
constexpr SumRange kSummed[] = {
    {.first = 0, .end = kImageParameterOffset},
    {.first = kImageParameterOffset + kParameterSetBytes, .end = kRegisterBank},
};
static_assert(kSummed[1].first == 0x7200 && kSummed[1].end == 0x7400);
static_assert(kImageParameterOffset + kImageParameterLength <= kFirmwareImageSize);
static_assert(kImageChecksumOffset + 4 <= kImageParameterOffset + kParameterSetBytes);

// The whole of a regular, non-empty file of at most maxBytes (more is left unread);
// false with *why naming what went wrong.
bool ReadInput(const std::string& path, const char* what, const char* emptyAdvice, size_t maxBytes,
               std::vector<uint8_t>* out, std::string* why) {
  if (path.empty()) {
    *why = emptyAdvice;
    return false;
  }
  uint64_t size = 0;
  std::string reason = ReadFileHead(path, maxBytes, out, &size);
  if (reason.empty() && out->empty()) reason = "it is empty";
  if (reason.empty() && size > kLargestInputFile) {
    reason = "it is " + std::to_string(size) + " bytes, far larger than a " + what + " can be";
  }
  if (reason.empty()) return true;
  *why = std::string("The ") + what + " \"" + path + "\" cannot be read: " + reason + ".";
  return false;
}

}  // namespace

uint32_t ImageChecksum(const FirmwareImage& image) {
  uint32_t sum = 0;
  for (const SumRange& range : kSummed)
    for (size_t at = range.first; at < range.end; at += 4)
      sum += ReadLittleEndian(image.data() + at);
  return sum;
}

FirmwareImage BuildFirmwareImage(std::span<const uint8_t> program,
                                 std::span<const uint8_t> parameters) {
  FirmwareImage image;
  image.fill(0xFF);
  std::copy_n(program.begin(), std::min(program.size(), image.size()), image.begin());
  // The parameter table is a zero-filled 1536-byte block, whatever the file's length.
  std::array<uint8_t, kImageParameterLength> table{};
  std::copy_n(parameters.begin(), std::min(parameters.size(), table.size()), table.begin());
  std::copy(table.begin(), table.end(), image.begin() + kImageParameterOffset);
  const uint32_t sum = ImageChecksum(image);
  WriteLittleEndian(image.data() + kImageChecksumOffset, sum);
  return image;
}

GenerateResult BuildFirmwareFromFiles(const std::string& programPath,
                                      const std::string& parameterPath, bool padParameters,
                                      FirmwareImage* image) {
  GenerateResult result;
  std::vector<uint8_t> program;
  if (!ReadInput(programPath, "program file", kChooseProgramFile, kFirmwareImageSize, &program,
                 &result.message)) {
    result.inputRejected = true;
    return result;
  }
  if (parameterPath.empty()) {
    result.message = kChooseParameterFile;
    result.inputRejected = true;
    return result;
  }
  // The parameter file is read as every parameter set is: its text form is parsed, not
  // copied as letters into the controller's parameters.
  ParameterImage parameters{};
  const SourceResult loaded = LoadParameterSet(
      parameterPath, parameters, SourceRules{.pad = padParameters, .firmwareImage = false});
  if (!loaded.ok) {
    result.message = loaded.error;
    result.inputRejected = true;
    result.shortParameterFile = loaded.shortFile;
    return result;
  }
  *image = BuildFirmwareImage(program, parameters);
  result.ok = true;
  result.message = "firmware.bin generated!";
  return result;
}

GenerateResult GenerateFirmwareFile(const std::string& programPath,
                                    const std::string& parameterPath, const std::string& outputPath,
                                    const ReplaceOptions& options, bool padParameters) {
  FirmwareImage image{};
  GenerateResult result = BuildFirmwareFromFiles(programPath, parameterPath, padParameters, &image);
  if (!result.ok) return result;
  // Replaced as a whole, so a failure never leaves a torn image.
  if (const ReplaceResult written = ReplaceFile(outputPath, image, options); !written.ok()) {
    result.ok = false;
    result.message = "Cannot write \"" + outputPath + "\": " + written.reason + ".";
    result.outputRefusal = written.refusal;
  }
  return result;
}

}  // namespace touch
