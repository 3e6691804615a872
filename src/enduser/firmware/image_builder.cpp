/*
 * Builds a fixed-size firmware image from a program file and a parameter file and writes it to
 * disk. ReadInput loads each input, capped at the size of its slot. BuildFirmwareImage lays both
 * into a 0xFF-filled image and stores ImageChecksum's wrapping sum of little-endian words at the
 * checksum offset. GenerateFirmwareFile writes the image to a temporary file beside the target,
 * syncs it, gives it umask-default permissions and renames it into place, removing the temporary
 * on any failure.
 */
#include "enduser/firmware/image_builder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <vector>

namespace touch {

namespace {

// Word ranges the boot loader sums: the program area, and the parameter block after
// the checksum's own 512-byte block. [first, end) in bytes.
struct SumRange {
  size_t first;
  size_t end;
};
constexpr SumRange kSummed[] = {
    {.first = 0x0000, .end = 0x7000},
    {.first = 0x7200, .end = 0x7400},
};
// Checked at compile time: the parameter table ends inside the image, and the four checksum bytes
// lie within 0x200 bytes of the parameter offset.
static_assert(kImageParameterOffset + kImageParameterLength <= kFirmwareImageSize);
static_assert(kImageChecksumOffset + 4 <= kImageParameterOffset + 0x200);

uint32_t LittleEndian32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
         static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}

std::string ErrnoText(int error) { return std::strerror(error); }

mode_t CurrentUmask() {
  // The umask can only be read by setting it, so the old mask is put back at once.
  const mode_t mask = ::umask(0);
  ::umask(mask);
  return mask;
}

// The whole of a regular, non-empty file of at most maxBytes (more is left unread);
// false with *why naming what went wrong.
bool ReadInput(const std::string& path, const char* what, size_t maxBytes,
               std::vector<uint8_t>* out, std::string* why) {
  const auto fail = [&](const std::string& reason) {
    *why = std::string("The ") + what + " \"" + path + "\" cannot be read: " + reason + ".";
    return false;
  };
  if (path.empty()) {
    *why = std::string("No ") + what + " is chosen.";
    return false;
  }
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return fail(ErrnoText(errno));
  struct stat st {};
  if (::fstat(fd, &st) != 0) {
    const int e = errno;
    ::close(fd);
    return fail(ErrnoText(e));
  }
  if (S_ISDIR(st.st_mode)) {
    ::close(fd);
    return fail("it is a directory");
  }
  out->clear();
  uint8_t chunk[4096];
  // With maxBytes 6000, this reads 4096 bytes and then 1904, then stops, leaving any longer tail
  // unread.
  while (out->size() < maxBytes) {
    const size_t want = std::min(sizeof chunk, maxBytes - out->size());
    const ssize_t got = ::read(fd, chunk, want);
    if (got < 0) {
      if (errno == EINTR) continue;
      const int e = errno;
      ::close(fd);
      return fail(ErrnoText(e));
    }
    if (got == 0) break;
    out->insert(out->end(), chunk, chunk + got);
  }
  ::close(fd);
  // Only checked after reading, so a zero-length regular file is refused here.
  if (out->empty()) return fail("it is empty");
  return true;
}

bool WriteAll(int fd, const uint8_t* data, size_t length, std::string* why) {
  size_t done = 0;
  while (done < length) {
    const ssize_t n = ::write(fd, data + done, length - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      *why = ErrnoText(errno);
      return false;
    }
    // A write that reports zero bytes would otherwise loop forever.
    if (n == 0) {
      *why = "nothing more could be written";
      return false;
    }
    done += static_cast<size_t>(n);
  }
  return true;
}

}  // namespace

uint32_t ImageChecksum(const FirmwareImage& image) {
  uint32_t sum = 0;
  for (const SumRange& range : kSummed)
    for (size_t at = range.first; at < range.end; at += 4) sum += LittleEndian32(image.data() + at);
  return sum;
}

FirmwareImage BuildFirmwareImage(std::span<const uint8_t> program,
                                 std::span<const uint8_t> parameters) {
  FirmwareImage image;
  // Bytes the program does not cover stay 0xFF.
  image.fill(0xFF);
  std::copy_n(program.begin(), std::min(program.size(), image.size()), image.begin());
  // The parameter table is a zero-filled 1536-byte block, whatever the file's length.
  std::array<uint8_t, kImageParameterLength> table{};
  std::copy_n(parameters.begin(), std::min(parameters.size(), table.size()), table.begin());
  // Copied after the program, so the table replaces any program bytes at those offsets.
  std::copy(table.begin(), table.end(), image.begin() + kImageParameterOffset);
  const uint32_t sum = ImageChecksum(image);
  // Stored lowest byte first, matching LittleEndian32.
  for (int i = 0; i < 4; ++i)
    image[kImageChecksumOffset + i] = static_cast<uint8_t>(sum >> (8 * i));
  return image;
}

GenerateResult GenerateFirmwareFile(const std::string& programPath,
                                    const std::string& parameterPath,
                                    const std::string& outputPath) {
  GenerateResult result;
  std::vector<uint8_t> program;
  std::vector<uint8_t> parameters;
  if (!ReadInput(programPath, "program file", kFirmwareImageSize, &program, &result.message) ||
      !ReadInput(parameterPath, "parameter file", kImageParameterLength, &parameters,
                 &result.message))
    return result;
  const FirmwareImage image = BuildFirmwareImage(program, parameters);

  // Written beside the target and renamed over it, so a failure never leaves a torn image.
  const std::filesystem::path out(outputPath);
  // A hidden name in the target's own directory, so the rename stays within one filesystem.
  std::string temp = (out.parent_path() / ("." + out.filename().string() + ".XXXXXX")).string();
  const int fd = ::mkostemp(temp.data(), O_CLOEXEC);
  const auto fail = [&](const std::string& reason) {
    result.message = "Cannot write \"" + outputPath + "\": " + reason + ".";
    return result;
  };
  if (fd < 0) return fail(ErrnoText(errno));
  std::string why;
  bool written = WriteAll(fd, image.data(), image.size(), &why);
  // Only a fully written file is synced; an earlier error keeps its own reason.
  if (written && ::fsync(fd) != 0) {
    why = ErrnoText(errno);
    written = false;
  }
  // Files from mkostemp are private; an image is an ordinary document.
  if (written) (void)::fchmod(fd, 0666 & ~CurrentUmask());
  // A close error counts only when nothing failed before, so the first reason is the one reported.
  if (::close(fd) != 0 && written) {
    why = ErrnoText(errno);
    written = false;
  }
  if (written && ::rename(temp.c_str(), outputPath.c_str()) != 0) {
    why = ErrnoText(errno);
    written = false;
  }
  if (!written) {
    ::unlink(temp.c_str());
    return fail(why);
  }
  result.ok = true;
  result.message = "firmware.bin generated!";
  return result;
}

}  // namespace touch
