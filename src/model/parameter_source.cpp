#include "model/parameter_source.h"

#include <algorithm>
#include <cctype>
#include <vector>

#include "common/file_io.h"
#include "model/parameter_file.h"
#include "model/parameter_text.h"

namespace touch {
namespace {

// A firmware image is the controller's whole flash; the parameter area sits at its address.
constexpr size_t kFlashBytes = 0x8000;

bool EndsWithJson(const std::string& path) {
  constexpr std::string_view kSuffix = ".json";
  if (path.size() < kSuffix.size()) return false;
  return std::equal(
      kSuffix.begin(), kSuffix.end(), path.end() - kSuffix.size(),
      [](char a, char b) { return a == std::tolower(static_cast<unsigned char>(b)); });
}

bool LooksLikeText(const std::vector<uint8_t>& bytes) {
  const auto first =
      std::find_if(bytes.begin(), bytes.end(), [](uint8_t b) { return !std::isspace(b); });
  return first != bytes.end() && *first == '{' &&
         std::find(bytes.begin(), bytes.end(), 0) == bytes.end();
}

std::string Failure(const std::string& path, const std::string& reason) {
  return "Cannot read parameter file '" + path + "': " + reason + ".";
}

// The file's bytes, up to the largest input file; false with result.error set on failure.
bool ReadWhole(const std::string& path, std::vector<uint8_t>& bytes, SourceResult& result) {
  uint64_t size = 0;
  const std::string why = ReadFileHead(path, kLargestInputFile, &bytes, &size);
  if (!why.empty()) {
    result.error = Failure(path, why);
  } else if (size > kLargestInputFile) {
    result.error = Failure(path, "it is " + std::to_string(size) +
                                     " bytes, far larger than a parameter file (1536 bytes)");
  } else if (bytes.empty()) {
    result.error = Failure(path, "the file is empty");
  } else {
    return true;
  }
  return false;
}

bool IsText(const std::string& path, const std::vector<uint8_t>& bytes) {
  return EndsWithJson(path) || LooksLikeText(bytes);
}

SourceResult ReadText(const std::string& path, const std::vector<uint8_t>& bytes,
                      ParameterImage& image) {
  SourceResult result;
  result.source = ParameterSource::kText;
  const TextReadResult read = ReadParameterText(
      std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()), image);
  result.ok = read.ok;
  if (!read.ok) result.error = "'" + path + "' " + read.error + ".";
  return result;
}

}  // namespace

SourceResult LoadParameterSet(const std::string& path, ParameterImage& image) {
  SourceResult result;
  std::vector<uint8_t> bytes;
  if (!ReadWhole(path, bytes, result)) return result;
  if (IsText(path, bytes)) return ReadText(path, bytes, image);
  if (bytes.size() == kFlashBytes) {
    result.source = ParameterSource::kFirmwareImage;
    std::copy_n(bytes.begin() + kParameterArea, kImageSize, image.begin());
  } else if (bytes.size() <= kImageSize) {
    result.source = ParameterSource::kParameterFile;
    image.fill(0);
    std::copy(bytes.begin(), bytes.end(), image.begin());
  } else {
    result.error = Failure(path, "it is " + std::to_string(bytes.size()) +
                                     " bytes, not a parameter file (1536 bytes) nor a firmware "
                                     "image (32768 bytes)");
    return result;
  }
  result.ok = true;
  return result;
}

SourceResult LoadParameterFileOrText(const std::string& path, ParameterImage& image) {
  SourceResult result;
  std::vector<uint8_t> bytes;
  if (ReadWhole(path, bytes, result) && IsText(path, bytes)) return ReadText(path, bytes, image);
  const FileResult file = LoadParameterFile(path, image);
  return {.ok = file.ok, .source = ParameterSource::kParameterFile, .error = file.error};
}

}  // namespace touch
