// Where things sit in the 1536-byte parameter image (the controller's parameter area from
// its first byte). The catalogue names every tuning parameter's byte; this names the ranges
// and bytes the operations handle as a whole.
#pragma once

#include <cstddef>
#include <cstdint>

#include "device/protocol.h"

namespace touch::image {

inline constexpr size_t kSize = kParameterAreaBytes;
inline constexpr size_t kSetBytes = kParameterSetBytes;  // bytes 0..511: what Set writes

// Register bank 0: registers 0x00..0x7F, then 0x100..0x17F, 16 x 16.
inline constexpr size_t kBankOffset = kRegisterBank - kParameterArea;
inline constexpr size_t kBankBytes = 256;
static_assert(kBankOffset == 1024 && kBankOffset + kBankBytes <= kSize);

// Byte 472: bit 0 the mouse mode of the end-user views, the high nibble the display code.
inline constexpr size_t kModeByte = 472;
inline constexpr uint8_t kMouseModeBit = 0x01;
inline constexpr uint8_t kDisplayBits = 0xF0;

// The firmware version text: 23 characters in the engineering view, 8 in the end-user views.
inline constexpr size_t kVersionOffset = 484;
inline constexpr size_t kEngineeringVersionLength = 23;
inline constexpr size_t kUserVersionLength = 8;
static_assert(kVersionOffset + kEngineeringVersionLength < kSetBytes);

// The bytes the five end-user sliders carry.
inline constexpr size_t kSensitivityByte = 7;
inline constexpr size_t kRightClickDelayByte = 15;
inline constexpr size_t kAssistDoubleClickByte = 48;
inline constexpr size_t kResponseTimeByte = 56;
inline constexpr size_t kRightClickEnableByte = 60;
inline constexpr size_t kInitialContactByte = 64;

}  // namespace touch::image
