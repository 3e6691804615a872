#include "firmware/image_builder.h"

#include <algorithm>
#include <cstring>
#include <utility>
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

// The whole of a regular, non-empty program file of at most maxBytes (more is left unread).
Status ReadProgram(const std::string& path, size_t maxBytes, std::vector<uint8_t>* out) {
  Error fault{.kind = ErrorKind::kBadInput,
              .message = {},
              .path = path,
              .step = FailedStep::kReadProgramFile};
  if (path.empty()) {
    fault.detail = ErrorDetail::kNoFileChosen;
    return fault;
  }
  uint64_t size = 0;
  fault.subject = ReadFileHead(path, maxBytes, out, &size);
  if (!fault.subject.empty()) return fault;
  if (out->empty()) {
    fault.detail = ErrorDetail::kEmptyFile;
  } else if (size > kLargestInputFile) {
    fault.detail = ErrorDetail::kTooLarge;
    fault.size = size;
  } else {
    return {};
  }
  return fault;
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

Result<FirmwareImage> BuildFirmwareFromFiles(const std::string& programPath,
                                             const std::string& parameterPath, bool padParameters,
                                             LoadedSet* read) {
  std::vector<uint8_t> program;
  if (Status read = ReadProgram(programPath, kFirmwareImageSize, &program); !read.ok()) {
    return read.error();
  }
  if (parameterPath.empty()) {
    return Error{.kind = ErrorKind::kBadInput,
                 .message = {},
                 .detail = ErrorDetail::kNoFileChosen,
                 .step = FailedStep::kReadParameterFile};
  }
  // The parameter file is read as every parameter set is: its text form is parsed, not
  // copied as letters into the controller's parameters.
  ParameterImage parameters{};
  const Result<LoadedSet> loaded = LoadParameterSet(
      parameterPath, parameters, SourceRules{.pad = padParameters, .firmwareImage = false});
  if (!loaded.ok()) {
    // Whether it could not be read or is no parameter set, it is the wrong input.
    Error rejected = loaded.error();
    rejected.kind = ErrorKind::kBadInput;
    return rejected;
  }
  if (read != nullptr) *read = *loaded;
  return BuildFirmwareImage(program, parameters);
}

Status GenerateFirmwareFile(const std::string& programPath, const std::string& parameterPath,
                            const std::string& outputPath, const ReplaceOptions& options,
                            bool padParameters, LoadedSet* read) {
  const Result<FirmwareImage> image =
      BuildFirmwareFromFiles(programPath, parameterPath, padParameters, read);
  if (!image.ok()) return image.error();
  // Replaced as a whole, so a failure never leaves a torn image.
  if (const Status written = ReplaceFile(outputPath, *image, options); !written.ok()) {
    Error fault = written.error();
    fault.step = FailedStep::kWriteImage;
    fault.path = outputPath;
    fault.subject = std::exchange(fault.message, {});
    return fault;
  }
  return {};
}

}  // namespace touch
