// The wire: every report id and length, the bridge's own bytes, the controller's commands with
// their data bytes, its address map and the boot-loader entry report. The driver code names
// these and spells no number of its own. (The simulated controller keeps its own copies.)
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace touch {

// Bridge command report (output report 2): a one-byte register write is 36 bytes
// (@0 id, @1 target, @2 register, @3 count 1, @4 value), a block write 60 bytes
// (@0 id, @1 target, @2 register, @3 count, @4.. up to 32 data bytes).
inline constexpr uint8_t kBridgeCommandReport = 0x02;
inline constexpr size_t kRegisterReportLength = 36;
inline constexpr size_t kBlockReportLength = 60;
inline constexpr size_t kBlockHeaderLength = 4;
inline constexpr uint8_t kMaxBlockCount = 32;
static_assert(kBlockHeaderLength + kMaxBlockCount <= kBlockReportLength);
static_assert(kBlockHeaderLength + 1 <= kRegisterReportLength);

// A read is a block write of four bytes (@0 target, @1 register, @2 count, @3 zero) to the
// bridge's own read request register, then input report 4 fetched at once.
inline constexpr uint8_t kBridgeTarget = 0x10;
inline constexpr uint8_t kBridgeReadRegister = 0x03;
inline constexpr uint8_t kBridgeReplyReport = 0x04;
inline constexpr size_t kReadRequestLength = 4;
inline constexpr size_t kReplyCapacity = 256;  // every reply buffer holds this much
// Reply bytes 4..7 are four leading bytes of the controller's answer; the data follow.
inline constexpr size_t kReplyLeadingBytes = 4;
inline constexpr size_t kReplyDataOffset = 8;
static_assert(kReadRequestLength <= kMaxBlockCount);

// The controller's commands, each a block write to the controller's target.
inline constexpr uint8_t kCmdReadData = 0x90;
inline constexpr uint8_t kCmdSetPointer = 0x91;       // @0 address low, @1 address high
inline constexpr uint8_t kCmdWriteData = 0x92;        // 1..32 data bytes
inline constexpr uint8_t kCmdBurn = 0x93;             // kBurnKey
inline constexpr uint8_t kCmdRestoreDefaults = 0x94;  // kActionKey
inline constexpr uint8_t kCmdErase = 0x95;            // kActionKey
inline constexpr uint8_t kCmdCalibrate = 0x97;        // kActionKey
// Commands that carry a fixed two-byte key, so a stray write cannot trigger them.
inline constexpr std::array<uint8_t, 2> kBurnKey{0x56, 0x78};
inline constexpr std::array<uint8_t, 2> kActionKey{0x12, 0x34};

// The controller's address map.
inline constexpr uint16_t kParameterArea = 0x7000;
inline constexpr uint16_t kRegisterBank = 0x7400;
inline constexpr uint16_t kChecksumWords = 0x7FF0;   // HW word, then SW word
inline constexpr size_t kParameterAreaBytes = 1536;  // readable from kParameterArea
inline constexpr size_t kParameterSetBytes = 512;    // the part Set writes
inline constexpr size_t kReadBlockBytes = 32;        // one Read Data in the area read
inline constexpr size_t kChecksumBytes = 8;
static_assert(kParameterAreaBytes % kReadBlockBytes == 0);
static_assert(kParameterSetBytes % kMaxBlockCount == 0);
static_assert(kReadBlockBytes + kReplyDataOffset <= kReplyCapacity);
static_assert(kParameterArea + kParameterAreaBytes <= kChecksumWords);
// Register r sits at kRegisterBank + r; an address at or past kRegisterBank + 0x100 is taken
// 0x80 lower, so 0x100..0x17F land right after 0x00..0x7F, and 0x80..0xFF there as well.
inline constexpr uint16_t kLowRegisters = 0x000;
inline constexpr uint16_t kHighRegisters = 0x100;
inline constexpr uint16_t kRegistersPerHalf = 0x80;

// Output report 0x50 of 4 bytes (@1 0x3C): restart into the mass-storage boot loader.
inline constexpr std::array<uint8_t, 4> kBootLoaderEntryReport{0x50, 0x3C, 0x00, 0x00};

}  // namespace touch
