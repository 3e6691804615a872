/*
 * Reads and writes the raw parameter file: ReadParameterBytes bounds a read and turns failures
 * into errors, LoadParameterFile builds an image from it, and SaveParameterFile writes through
 * ReplaceFile with its errors relabelled for this step.
 */
#include "model/parameter_file.h"

#include <algorithm>
#include <cstring>
#include <utility>
#include <vector>

#include "common/file_io.h"

namespace touch {

Status ReadParameterBytes(const std::string& path, size_t maxBytes, std::vector<uint8_t>* out) {
  uint64_t size = 0;
  std::string why = ReadFileHead(path, maxBytes, out, &size);
  if (!why.empty()) {
    return Error{.kind = ErrorKind::kFile,
                 .message = {},
                 .path = path,
                 .step = FailedStep::kReadParameterFile,
                 .subject = std::move(why)};
  }
  // Checked only after the read succeeds, against the size ReadFileHead reported rather than the
  // length of *out.
  if (size > kLargestInputFile) {
    return Error{.kind = ErrorKind::kBadInput,
                 .message = {},
                 .detail = ErrorDetail::kTooLarge,
                 .path = path,
                 .step = FailedStep::kReadParameterFile,
                 .size = size};
  }
  return {};
}

Status LoadParameterFile(const std::string& path, ParameterImage& image) {
  // A short file leaves the rest zero; a longer one is read only as far as the image goes.
  std::vector<uint8_t> bytes;
  if (Status read = ReadParameterBytes(path, image.size(), &bytes); !read.ok()) return read;
  if (bytes.empty()) {
    return Error{.kind = ErrorKind::kBadInput,
                 .message = {},
                 .detail = ErrorDetail::kEmptyFile,
                 .path = path,
                 .step = FailedStep::kReadParameterFile};
  }
  // Zeroing comes only after every check passes, so a failed load leaves the image as it was; a
  // 100-byte file gives bytes 0..99 and zeros from byte 100 on.
  image.fill(0);
  std::copy(bytes.begin(), bytes.end(), image.begin());
  return {};
}

Status SaveParameterFile(const std::string& path, const ParameterImage& image,
                         const ReplaceOptions& options) {
  const Status replaced = ReplaceFile(path, image, options);
  if (!replaced.ok()) {
    Error fault = replaced.error();
    fault.step = FailedStep::kSaveParameterFile;
    fault.path = path;
    // ReplaceFile's message moves into the subject and the message is emptied.
    fault.subject = std::exchange(fault.message, {});
    return fault;
  }
  return {};
}

}  // namespace touch
