#include "device/sim/working_copy.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>

#include "common/file_io.h"

namespace touch::sim {
namespace {

// @0 the working copy (kFlashFileSize bytes), @kFlashFileSize the flash's stamp (LE64).
constexpr size_t kStampBytes = 8;
constexpr size_t kWorkingCopyFileSize = kFlashFileSize + kStampBytes;

bool ReadAt(int fd, uint8_t* data, size_t size, off_t at) {
  size_t done = 0;
  while (done < size) {
    const ssize_t n = ::pread(fd, data + done, size - done, at + static_cast<off_t>(done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

bool WriteAt(int fd, const uint8_t* data, size_t size, off_t at) {
  size_t done = 0;
  while (done < size) {
    const ssize_t n = ::pwrite(fd, data + done, size - done, at + static_cast<off_t>(done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

std::array<uint8_t, kStampBytes> StampBytes(uint64_t stamp) {
  std::array<uint8_t, kStampBytes> bytes{};
  for (size_t i = 0; i < kStampBytes; ++i) bytes[i] = static_cast<uint8_t>(stamp >> (8 * i));
  return bytes;
}

// The working copy's file, opened and locked; invalid when it cannot be had.
UniqueFd OpenLocked(const std::string& path) {
  UniqueFd fd(::open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK, 0600));
  if (!fd.valid()) return fd;
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) return UniqueFd();
  while (::flock(fd.get(), LOCK_EX) != 0) {
    if (errno != EINTR) return UniqueFd();
  }
  return fd;
}

}  // namespace

uint64_t FlashStamp(const FlashImage& flash) {
  // FNV-1a: any change another program makes to the flash changes it.
  uint64_t hash = 0xCBF29CE484222325ull;
  for (const uint8_t byte : flash) {
    hash ^= byte;
    hash *= 0x100000001B3ull;
  }
  return hash;
}

bool WorkingCopyFile::Use(FlashImage* ram, FlashImage* flash, const std::function<bool()>& use,
                          std::string* reason) {
  const UniqueFd fd = OpenLocked(path_);
  const FlashFile::Outcome read = flash_.Read(flash);
  if (read.status == FlashFile::Status::kFailed) {
    *reason = read.reason;
    return false;
  }
  if (!fd.valid()) return use();

  // What the file holds, unless it is not the working copy of this flash.
  bool whole = true;
  struct stat st {};
  std::array<uint8_t, kStampBytes> stamp{};
  if (::fstat(fd.get(), &st) == 0 && st.st_size == static_cast<off_t>(kWorkingCopyFileSize) &&
      ReadAt(fd.get(), stamp.data(), stamp.size(), static_cast<off_t>(kFlashFileSize)) &&
      stamp == StampBytes(FlashStamp(*flash)) && ReadAt(fd.get(), ram->data(), ram->size(), 0)) {
    whole = false;
  } else {
    *ram = *flash;
  }
  const FlashImage before = *ram;
  const bool kept = use();

  // Only the bytes that changed are written, so a program killed on the way leaves at most
  // the stamp behind, and then the next one starts from the flash.
  if (whole) {
    if (::ftruncate(fd.get(), static_cast<off_t>(kWorkingCopyFileSize)) != 0) {
      // Not sized now: the writes below grow the file all the same, and one left short is
      // taken as no working copy by the next program.
    }
    (void)WriteAt(fd.get(), ram->data(), ram->size(), 0);
  } else {
    const auto first = std::mismatch(before.begin(), before.end(), ram->begin()).first;
    if (first != before.end()) {
      const auto last = std::mismatch(before.rbegin(), before.rend(), ram->rbegin()).first;
      const auto from = static_cast<size_t>(first - before.begin());
      const auto to = static_cast<size_t>(before.rend() - last);
      (void)WriteAt(fd.get(), ram->data() + from, to - from, static_cast<off_t>(from));
    }
  }
  const std::array<uint8_t, kStampBytes> now = StampBytes(FlashStamp(*flash));
  if (whole || now != stamp) {
    (void)WriteAt(fd.get(), now.data(), now.size(), static_cast<off_t>(kFlashFileSize));
  }
  return kept;
}

}  // namespace touch::sim
