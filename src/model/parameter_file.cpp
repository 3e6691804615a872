#include "model/parameter_file.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "common/file_io.h"

namespace touch {
namespace {

std::string Failure(const char* what, const std::string& path, const std::string& reason) {
  return std::string(what) + " '" + path + "': " + reason + ".";
}

}  // namespace

Status LoadParameterFile(const std::string& path, ParameterImage& image) {
  constexpr const char* kWhat = "Cannot read parameter file";
  // A short file leaves the rest zero; a longer one is read only as far as the image goes.
  std::vector<uint8_t> bytes;
  uint64_t size = 0;
  const std::string why = ReadFileHead(path, image.size(), &bytes, &size);
  if (!why.empty()) return Error{ErrorKind::kFile, Failure(kWhat, path, why)};
  if (size > kLargestInputFile) {
    return Error{ErrorKind::kBadInput,
                 Failure(kWhat, path,
                         "it is " + std::to_string(size) +
                             " bytes, far larger than a parameter file (1536 bytes)")};
  }
  if (bytes.empty()) return Error{ErrorKind::kBadInput, Failure(kWhat, path, "the file is empty")};
  image.fill(0);
  std::copy(bytes.begin(), bytes.end(), image.begin());
  return {};
}

Status SaveParameterFile(const std::string& path, const ParameterImage& image,
                         const ReplaceOptions& options) {
  const Status replaced = ReplaceFile(path, image, options);
  if (!replaced.ok()) {
    return Error{replaced.kind(), Failure("Cannot save parameter file", path, replaced.message()),
                 replaced.error().detail};
  }
  return {};
}

}  // namespace touch
