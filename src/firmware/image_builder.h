// The complete 32 KiB firmware image: program file at 0, parameter table at 0x7000,
// additive checksum at 0x71FC.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "common/replace_file.h"
#include "common/result.h"
#include "device/protocol.h"
#include "model/parameter_source.h"

namespace touch {

inline constexpr size_t kFirmwareImageSize = 0x8000;
inline constexpr size_t kImageParameterOffset = kParameterArea;
inline constexpr size_t kImageParameterLength = kParameterAreaBytes;
inline constexpr size_t kImageChecksumOffset = 0x71FC;

using FirmwareImage = std::array<uint8_t, kFirmwareImageSize>;

// Sum modulo 2^32 of the little-endian words at 0x0000..0x6FFC and 0x7200..0x73FC.
[[nodiscard]] uint32_t ImageChecksum(const FirmwareImage& image);

// 0xFF-filled; the program's first 32768 bytes at 0; the parameter bytes (at most 1536,
// zero-padded to 1536) at 0x7000; then the checksum stored little-endian at 0x71FC.
[[nodiscard]] FirmwareImage BuildFirmwareImage(std::span<const uint8_t> program,
                                               std::span<const uint8_t> parameters);

// What a generated image is announced with.
inline constexpr const char* kFirmwareGenerated = "firmware.bin generated!";

// Reads both inputs as GenerateFirmwareFile does and builds the image, writing nothing.
// A program or parameter file that cannot be used fails with kBadInput and a message naming
// which input and why (ErrorDetail::kShortFile for a raw parameter file under 1536 bytes).
// read, when given, is told how the parameter file was taken (padded: zero-filled).
[[nodiscard]] Result<FirmwareImage> BuildFirmwareFromFiles(const std::string& programPath,
                                                           const std::string& parameterPath,
                                                           bool padParameters,
                                                           LoadedSet* read = nullptr);

// Reads both inputs (the program a readable, non-empty regular file; the parameters as
// LoadParameterSet reads a parameter set, a shorter raw file zero-filled only when
// padParameters), builds the image, writes it beside outputPath and renames it into place.
// Nothing is written on failure: an input fails as BuildFirmwareFromFiles says; the output as
// ReplaceFile does (kBadInput with the refusal as the detail, or kFile), with a whole sentence.
// read, when given, is told how the parameter file was taken (padded: zero-filled).
[[nodiscard]] Status GenerateFirmwareFile(const std::string& programPath,
                                          const std::string& parameterPath,
                                          const std::string& outputPath,
                                          const ReplaceOptions& options = {},
                                          bool padParameters = false, LoadedSet* read = nullptr);

}  // namespace touch
