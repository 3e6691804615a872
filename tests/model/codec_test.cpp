/*
 * These tests cover the codec between a ParameterImage and the values shown for it. They check the
 * version text at byte 484, with its length per view and the escaping of unprintable bytes, and
 * the checksum line with its colour. They also check EncodeEntry and DecodeEntry for every
 * ValueType. At() builds a bare CatalogueEntry with only offset and type set, so the typed tests
 * can place values anywhere without a real catalogue entry.
 */
#include "model/codec.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <string>

#include "model/catalogue.h"

namespace touch {
namespace {

TEST(Codec, VersionTextEndsAtZeroAndHasTheViewsLength) {
  ParameterImage image{};
  const char text[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZ";
  // The 26 letters are copied without a terminator, so no zero ends the field early: engineering
  // stops after 23 characters and the other views after 8.
  std::copy(text, text + 26, image.begin() + 484);
  EXPECT_EQ(FirmwareVersion(image, View::kEngineering), "ABCDEFGHIJKLMNOPQRSTUVW");
  EXPECT_EQ(FirmwareVersion(image, View::kStandard), "ABCDEFGH");
  EXPECT_EQ(FirmwareVersion(image, View::kCompact), "ABCDEFGH");
  // A zero at 488, the fifth byte of the field, ends the text at four characters.
  image[488] = 0;
  EXPECT_EQ(FirmwareVersion(image, View::kEngineering), "ABCD");

  // Bytes outside printable ASCII are shown as \xNN, as everywhere a version text is shown;
  // the field still ends at the first zero or its length.
  const uint8_t damaged[] = {'V', 0xFF, 0x1F, 0x7F, 0x80, ' ', 'x', '~', 'Z', 0};
  std::copy(std::begin(damaged), std::end(damaged), image.begin() + 484);
  // The cut counts source bytes, not escaped characters. The standard view keeps the eight bytes
  // from 'V' to '~', so 'Z' is dropped.
  EXPECT_EQ(FirmwareVersion(image, View::kEngineering), "V\\xFF\\x1F\\x7F\\x80 x~Z");
  EXPECT_EQ(FirmwareVersion(image, View::kStandard), "V\\xFF\\x1F\\x7F\\x80 x~");
}

TEST(Codec, ChecksumTextPadsWithBlanks) {
  ChecksumResult pass;
  pass.bytes = {0x12, 0x05, 0xAB, 0x00, 0x12, 0x05, 0xAB, 0x00};
  pass.pass = true;
  const ChecksumText passText = FormatChecksum(pass);
  // Bytes 0..3 are shown last byte first, each in hex within a two-character field padded with a
  // blank. So 12 05 AB 00 becomes " 0AB 512". A passing result shows this value only once.
  EXPECT_EQ(passText.text, "0X 0AB 512, PASS");
  EXPECT_EQ(passText.colour, Colour::kWindowText);

  ChecksumResult fail;
  fail.bytes = {0x3C, 0x2B, 0x1A, 0x05, 0x3C, 0x2B, 0x1A, 0x06};
  const ChecksumText failText = FormatChecksum(fail);
  // A failure shows both halves, bytes 0..3 as HW and bytes 4..7 as SW. The 05 and 06 print as "
  // 5" and " 6", which is the only place the two differ.
  EXPECT_EQ(failText.text, "HW:0X 51A2B3C, SW:0X 61A2B3C, FAIL");
  EXPECT_EQ(failText.colour, Colour::kRed);
}

CatalogueEntry At(uint16_t offset, ValueType type) {
  CatalogueEntry entry{};
  entry.offset = offset;
  entry.type = type;
  return entry;
}

TEST(TypedCodec, EncodesByTypeAndLeavesWhatTheEntryDoesNotOwn) {
  struct Case {
    ValueType type;
    int32_t value;
    std::array<uint8_t, 2> before;
    std::array<uint8_t, 2> after;
  };
  // Every case encodes at byte 10 with byte 11 preset, so it shows both what the type writes and
  // what it leaves alone. For example, 300 is 0x12C, so kU8 keeps 0x2C; 70000 is 0x11170, so kU16
  // keeps 0x1170.
  const Case cases[] = {
      {ValueType::kU8, 300, {0, 0x77}, {0x2C, 0x77}},  // the low byte, neighbour kept
      {ValueType::kS8, -2, {0, 0x77}, {0xFE, 0x77}},
      {ValueType::kU16, 0x1234, {0, 0}, {0x34, 0x12}},  // little-endian
      {ValueType::kU16, 70000, {0, 0}, {0x70, 0x11}},   // the low two bytes
      {ValueType::kFlag, 2, {0, 0x77}, {1, 0x77}},      // checked is 1
      {ValueType::kFlag, 0, {5, 0x77}, {0, 0x77}},
      {ValueType::kMode, 1, {0x30, 0}, {0x31, 0}},  // display code stays
      {ValueType::kMode, 0, {0x31, 0}, {0x30, 0}},
      {ValueType::kS32, 7, {0xAA, 0xBB}, {0xAA, 0xBB}},  // display only: never stored
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(TypeName(c.type)) + " " + std::to_string(c.value));
    ParameterImage image{};
    std::copy(c.before.begin(), c.before.end(), image.begin() + 10);
    // kMode writes 0x30 for 0 and 0x31 for 1 whatever byte was there before, while kS32 leaves
    // both bytes as they were.
    EncodeEntry(At(10, c.type), c.value, image);
    EXPECT_EQ(image[10], c.after[0]);
    EXPECT_EQ(image[11], c.after[1]);
  }
}

TEST(TypedCodec, DecodesSignedAndWideValues) {
  ParameterImage image{};
  image[10] = 0xFE;
  // Bytes 20..23 are all 0xFF, so kU16 reads two of them as 65535 and kS32 reads all four as -1.
  std::fill_n(image.begin() + 20, 4, 0xFF);
  // The same byte, 0x31, decodes to 1 both as a mode and as a flag.
  image[30] = 0x31;
  EXPECT_EQ(DecodeEntry(At(10, ValueType::kS8), image), -2);
  EXPECT_EQ(DecodeEntry(At(10, ValueType::kU8), image), 254);
  EXPECT_EQ(DecodeEntry(At(20, ValueType::kU16), image), 0xFFFF);
  EXPECT_EQ(DecodeEntry(At(20, ValueType::kS32), image), -1);
  EXPECT_EQ(DecodeEntry(At(30, ValueType::kMode), image), 1);
  EXPECT_EQ(DecodeEntry(At(30, ValueType::kFlag), image), 1);
}

}  // namespace
}  // namespace touch
