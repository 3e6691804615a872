/*
 * Reads a parameter set from a file or from bytes already read, deciding by size and content which
 * form it is: raw image, firmware image, text, or a padded short raw file. LoadParameterSet reads
 * the whole file through ReadWhole and hands the bytes to ReadParameterSet. Text goes to
 * ReadParameterText through ReadText, which adds the step and path to its errors.
 * LoadParameterFileOrText tests only for text and otherwise leaves the file to LoadParameterFile.
 */
#include "model/parameter_source.h"

#include <algorithm>
#include <cctype>
#include <string_view>
#include <vector>

#include "common/ascii.h"
#include "common/file_io.h"
#include "model/parameter_file.h"
#include "model/parameter_text.h"

namespace touch {
namespace {

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

bool EndsWithJson(const std::string& path) {
  constexpr std::string_view kSuffix = ".json";
  if (path.size() < kSuffix.size()) return false;
  // The suffix is lowercase and each path character is lowered before comparing, so "set.JSON"
  // matches too.
  return std::equal(
      kSuffix.begin(), kSuffix.end(), path.end() - kSuffix.size(),
      [](char a, char b) { return a == std::tolower(static_cast<unsigned char>(b)); });
}

std::string_view AsText(std::span<const uint8_t> bytes) {
  return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

// The text form's header: '{' first, after blanks and a UTF-8 byte-order mark.
bool OpensAsText(std::string_view text) {
  const std::string_view byteOrderMark = kByteOrderMark;
  // Only the first non-blank character counts, so a file of blanks alone, or one starting with
  // '[', is not taken as text.
  if (text.starts_with(byteOrderMark)) text.remove_prefix(byteOrderMark.size());
  const auto first = std::find_if(text.begin(), text.end(), [](char c) {
    return !std::isspace(static_cast<unsigned char>(c));
  });
  return first != text.end() && *first == '{';
}

// The file's bytes, up to the largest input file.
Result<std::vector<uint8_t>> ReadWhole(const std::string& path) {
  std::vector<uint8_t> bytes;
  if (const Status read = ReadParameterBytes(path, kLargestInputFile, &bytes); !read.ok()) {
    return read.error();
  }
  return bytes;
}

Result<LoadedSet> ReadText(const std::string& path, std::string_view text, ParameterImage& image) {
  const Status read = ReadParameterText(text, image);
  if (!read.ok()) {
    Error fault = read.error();
    fault.step = FailedStep::kReadParameterSet;
    fault.path = path;
    return fault;
  }
  return LoadedSet{.source = ParameterSource::kText};
}

}  // namespace

Result<LoadedSet> ReadParameterSet(const std::string& name, std::span<const uint8_t> bytes,
                                   ParameterImage& image, const SourceRules& rules) {
  const std::string_view text = AsText(bytes);
  if (bytes.empty()) {
    return Error{.kind = ErrorKind::kBadInput,
                 .message = {},
                 .detail = ErrorDetail::kEmptyFile,
                 .path = name,
                 .step = FailedStep::kReadParameterFile};
  }
  // Size comes before content: a 1536-byte file is copied whole even if it holds JSON text.
  if (bytes.size() == kImageSize) {
    std::copy(bytes.begin(), bytes.end(), image.begin());
    return LoadedSet{};
  }
  // With firmwareImage off, a 32768-byte file goes on to the text test and otherwise fails as
  // kNotParameterSet; kParameterArea serves as the area's offset within the flash image.
  if (bytes.size() == kFlashImageBytes && rules.firmwareImage) {
    std::copy_n(bytes.begin() + kParameterArea, kImageSize, image.begin());
    return LoadedSet{.source = ParameterSource::kFirmwareImage};
  }
  if (IsUtf16(text) || OpensAsText(text) || EndsWithJson(name)) {
    return ReadText(name, text, image);
  }
  // Padding comes after the text test, so a short file that looks like text is read as text and
  // never padded.
  if (bytes.size() < kImageSize && rules.pad) {
    image.fill(0);
    std::copy(bytes.begin(), bytes.end(), image.begin());
    return LoadedSet{.padded = true, .fileBytes = bytes.size()};
  }
  // A short file with pad off gets kShortFile, any other size kNotParameterSet; the step depends
  // on whether firmware images were allowed.
  return Error{
      .kind = ErrorKind::kBadInput,
      .message = {},
      .detail = bytes.size() < kImageSize ? ErrorDetail::kShortFile : ErrorDetail::kNotParameterSet,
      .path = name,
      .step =
          rules.firmwareImage ? FailedStep::kReadParameterSource : FailedStep::kReadParameterSet,
      .size = bytes.size()};
}

Result<LoadedSet> LoadParameterSet(const std::string& path, ParameterImage& image,
                                   const SourceRules& rules) {
  const Result<std::vector<uint8_t>> bytes = ReadWhole(path);
  if (!bytes.ok()) return bytes.error();
  return ReadParameterSet(path, *bytes, image, rules);
}

Result<LoadedSet> LoadParameterFileOrText(const std::string& path, ParameterImage& image) {
  // A read failure or a 1536-byte file skips the text test; LoadParameterFile then reads the file
  // again, and its error or its zero-filled image decides the result.
  if (const Result<std::vector<uint8_t>> bytes = ReadWhole(path);
      bytes.ok() && bytes->size() != kImageSize) {
    const std::string_view text = AsText(*bytes);
    if (IsUtf16(text) || OpensAsText(text) || EndsWithJson(path)) {
      return ReadText(path, text, image);
    }
  }
  if (const Status file = LoadParameterFile(path, image); !file.ok()) return file.error();
  return LoadedSet{};
}

}  // namespace touch
