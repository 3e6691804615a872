// The simulated controller's flash as a file that several processes may share (a `write`
// loop beside a `read` loop): every operation holds flock on the file, and every change
// replaces it as a whole, so no process ever sees a short or half-written flash.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

namespace touch::sim {

inline constexpr size_t kFlashFileSize = 0x8000;
using FlashImage = std::array<uint8_t, kFlashFileSize>;

class FlashFile {
 public:
  explicit FlashFile(std::string path) : path_(std::move(path)) {}

  enum class Status { kOk, kMissing, kFailed };
  struct Outcome {
    Status status = Status::kOk;
    std::string reason;  // with kFailed: what is wrong, in words ("is 0 bytes, not 32768")
  };

  // The file's image under a shared lock; kMissing when there is no file yet.
  [[nodiscard]] Outcome Read(FlashImage* image) const;

  // Under an exclusive lock: loads what the file holds now into *image (changes made by
  // other processes since our last look count), applies change and replaces the file with the
  // result. A missing file is created from *image as it stands.
  [[nodiscard]] Outcome Update(FlashImage* image, const std::function<void(FlashImage&)>& change);

  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

}  // namespace touch::sim
