/*
 * Tests the codec that moves a ParameterImage byte array to and from the named controls of a
 * MapForm. ParseCurrentParameters decodes into the form, and GetCurrentParameters encodes back,
 * taking a display code for the mode byte. Both walk Catalogue() entries filtered by InView for
 * the chosen View, so bytes 44 to 47 and byte 472 mean different things per view. Encoding throws
 * ConversionError, naming the text, the control, the field and its page, and stops at the failing
 * entry. The round-trip tests normalise random images first, so that flags and mode bytes are
 * already in their stored form.
 */
#include "app/pages/page_codec.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>

#include "app/pages/entry_controls.h"
#include "model/catalogue.h"
#include "model/text_number.h"
#include "support/map_form.h"

namespace touch {
namespace {

// Seeding mt19937 makes each seed give the same image on every run; each byte is the low 8 bits of
// one draw.
ParameterImage RandomImage(uint32_t seed) {
  std::mt19937 random(seed);
  ParameterImage image{};
  for (uint8_t& b : image) b = static_cast<uint8_t>(random());
  return image;
}

// Flags are stored as 1 or 0 and the mode byte keeps only bit 0 plus the display code, so an
// image that round-trips unchanged holds them in that form.
void NormaliseForRoundTrip(ParameterImage& image, View view) {
  for (const CatalogueEntry& entry : Catalogue()) {
    if (!InView(entry, view)) continue;
    if (entry.type == ValueType::kFlag) image[entry.offset] &= 1;
    // Masking with 0x31 keeps bits 0, 4 and 5, so a random 0xFF becomes 0x31 and a random 0x0E
    // becomes 0.
    if (entry.type == ValueType::kMode) image[entry.offset] &= 0x31;
  }
}

// Parameterised over View; each test instance gets a fresh form and a zeroed image.
class CodecTest : public ::testing::TestWithParam<View> {
 protected:
  MapForm form;
  ParameterImage image{};
};

TEST(Codec, DecodesEveryValueType) {
  MapForm form;
  ParameterImage image{};
  image[40] = 0xFF;  // u8
  image[41] = 0xFF;  // s8
  image[43] = 0x80;  // s8
  // 0x34 then 0x12 read little-endian is 0x1234, which is 4660 in Edit11.
  image[10] = 0x34;  // u16, little-endian
  image[11] = 0x12;
  image[446] = 0xFF;  // last X_location_E element
  image[447] = 0xFF;
  image[474] = 0x40;  // any non-zero byte checks a flag
  image[60] = 2;
  // Byte 0 stays zero, so Edit1 shows "0", while byte 43 at 0x80 read as s8 shows "-128".
  ParseCurrentParameters(form, image, View::kEngineering);
  EXPECT_EQ(form.Text("Edit23"), "255");
  EXPECT_EQ(form.Text("Edit24"), "-1");
  EXPECT_EQ(form.Text("Edit26"), "-128");
  EXPECT_EQ(form.Text("Edit11"), "4660");
  EXPECT_EQ(form.Text("Edit168"), "65535");
  EXPECT_EQ(form.Text("Edit1"), "0");
  EXPECT_TRUE(form.Checked("CheckBox3"));
  EXPECT_FALSE(form.Checked("CheckBox2"));
  EXPECT_TRUE(form.Checked("CheckBox8"));
}

// In the standard view bytes 44 and 45 read as one value: 0x10, 0x27 gives 0x2710 = 10000 in
// Edit27, and Edit28 is not written.
TEST(Codec, Bytes44To47AreFourBytesForEngineersAndOneCounterForUsers) {
  MapForm form;
  form.SetText("Edit28", "untouched");
  ParameterImage image{};
  image[44] = 0x10;
  image[45] = 0x27;
  ParseCurrentParameters(form, image, View::kStandard);
  EXPECT_EQ(form.Text("Edit27"), "10000");
  EXPECT_EQ(form.Text("Edit28"), "untouched");
  image[44] = 0x01;
  image[45] = 0x00;
  image[47] = 0x80;
  // In the compact view the four bytes 01 00 00 80 form the signed 32-bit 0x80000001, which is
  // -2147483647.
  ParseCurrentParameters(form, image, View::kCompact);
  EXPECT_EQ(form.Text("Edit27"), "-2147483647");
  // The engineering view shows each byte alone: byte 44 in Edit27, byte 45 in Edit28 and byte 47
  // in Edit30.
  ParseCurrentParameters(form, image, View::kEngineering);
  EXPECT_EQ(form.Text("Edit27"), "1");
  EXPECT_EQ(form.Text("Edit28"), "0");
  EXPECT_EQ(form.Text("Edit30"), "128");

  // Encoding in an end-user view never writes the counter back.
  ParseCurrentParameters(form, image, View::kStandard);
  form.SetText("Edit27", "5");
  // Filling the target with random bytes makes any write to bytes 44 to 47 visible as a changed
  // byte.
  ParameterImage out = RandomImage(7);
  const ParameterImage before = out;
  GetCurrentParameters(form, out, View::kStandard, 0);
  for (size_t b = 44; b < 48; ++b) EXPECT_EQ(out[b], before[b]) << b;
}

TEST(Codec, Byte472IsTheNoiseSwitchForEngineersAndTheModeForUsers) {
  MapForm form;
  ParameterImage image{};
  // 0x21 has bit 0 set, so the standard view checks the mouse radio in both pairs and leaves the
  // engineering CheckBox1 clear.
  image[472] = 0x21;
  ParseCurrentParameters(form, image, View::kStandard);
  EXPECT_TRUE(form.Checked("RadioButton2"));
  EXPECT_TRUE(form.Checked("RadioButton4"));
  EXPECT_FALSE(form.Checked("RadioButton1"));
  EXPECT_FALSE(form.Checked("RadioButton3"));
  EXPECT_FALSE(form.Checked("CheckBox1"));

  ParseCurrentParameters(form, image, View::kEngineering);
  EXPECT_TRUE(form.Checked("CheckBox1"));

  // 0xF0 has bit 0 clear, so the compact view selects touch in both pairs.
  image[472] = 0xF0;  // display code alone: touch mode
  ParseCurrentParameters(form, image, View::kCompact);
  EXPECT_TRUE(form.Checked("RadioButton1"));
  EXPECT_TRUE(form.Checked("RadioButton3"));
  EXPECT_FALSE(form.Checked("RadioButton4"));
}

// Numbers fill their entry's width, little-endian, in decimal or hex; one that does not fit
// is refused (OutOfRangeNumbersAreRefusedWithTheirField), never cut.
TEST(Codec, EncodingFillsTheEntryWidthAndTakesHexadecimal) {
  MapForm form;
  ParameterImage image{};
  // Decoding first gives every control a valid number; without it encoding would stop at the empty
  // Edit1.
  ParseCurrentParameters(form, image, View::kEngineering);
  form.SetText("Edit1", "44");
  // Both the "0x" and the "$" prefixes are read as hex, so Edit2 and Edit3 both store 0x1F.
  form.SetText("Edit2", "0x1F");
  form.SetText("Edit3", "$1F");
  form.SetText("Edit11", "0x1170");
  form.SetText("Edit17", "65535");
  form.SetText("Edit23", "255");
  // An s8 entry takes "-1" as the byte 0xFF, and decoding turns it back into "-1".
  form.SetText("Edit24", "-1");
  // The leading space is accepted: 65534 is 0xFFFE, stored as 0xFE at byte 52 then 0xFF at byte
  // 53.
  form.SetText("Edit34", " 65534");
  form.SetChecked("CheckBox5", true);
  GetCurrentParameters(form, image, View::kEngineering, 0);
  EXPECT_EQ(image[0], 44);
  EXPECT_EQ(image[1], 0x1F);
  EXPECT_EQ(image[2], 0x1F);
  EXPECT_EQ(image[10], 0x70);
  EXPECT_EQ(image[11], 0x11);
  EXPECT_EQ(image[32], 0xFF);
  EXPECT_EQ(image[33], 0xFF);
  EXPECT_EQ(image[40], 0xFF);
  EXPECT_EQ(image[41], 0xFF);
  EXPECT_EQ(image[52], 0xFE);
  EXPECT_EQ(image[53], 0xFF);
  EXPECT_EQ(image[476], 1);

  ParseCurrentParameters(form, image, View::kEngineering);
  EXPECT_EQ(form.Text("Edit23"), "255");
  EXPECT_EQ(form.Text("Edit24"), "-1");
}

TEST(Codec, ModeByteCarriesMouseBitAndDisplayCodeInEndUserViews) {
  MapForm form;
  ParameterImage image{};
  ParseCurrentParameters(form, image, View::kStandard);
  form.SetChecked("RadioButton4", true);
  form.SetChecked("RadioButton2", true);
  // Mouse selected and display code 0x30 combine to 0x31.
  GetCurrentParameters(form, image, View::kStandard, 0x30);
  EXPECT_EQ(image[472], 0x31);
  // The low nibble belongs to the mode: a stray low bit in the display byte cannot flip it.
  form.SetChecked("RadioButton3", true);
  form.SetChecked("RadioButton1", true);
  // Touch selected with display code 0x41 gives 0x40, because bit 0 of the display code is dropped
  // and the mode supplies it.
  GetCurrentParameters(form, image, View::kStandard, 0x41);
  EXPECT_EQ(image[472], 0x40);
  // The engineering view writes the noise switch there, never the display code.
  ParseCurrentParameters(form, image, View::kEngineering);
  form.SetChecked("CheckBox1", true);
  // The display code 0x30 is ignored here, so only the checkbox bit 1 lands in byte 472.
  GetCurrentParameters(form, image, View::kEngineering, 0x30);
  EXPECT_EQ(image[472], 1);
}

TEST(Codec, ConversionFailureStopsAtTheEntryWithEarlierBytesStored) {
  MapForm form;
  const ParameterImage source = RandomImage(3);
  // Decoding a random image first fills every control with a valid value, so the first failure is
  // the one planted in Edit20.
  ParseCurrentParameters(form, source, View::kEngineering);
  form.SetText("Edit20", "12x");  // byte 37
  ParameterImage image{};
  try {
    GetCurrentParameters(form, image, View::kEngineering, 0);
    FAIL() << "no conversion error";
  } catch (const ConversionError& error) {
    EXPECT_STREQ(error.what(),
                 "'12x' is not a valid integer value for BD_SUM_THR on the page 'Performance "
                 "Config'.");
    EXPECT_EQ(error.text(), "12x");
    EXPECT_EQ(error.control(), "Edit20");
  }
  // Bytes 17 to 31 are left out of the comparison; every other byte before 37 must already hold
  // its source value.
  for (size_t b = 0; b < 37; ++b) {
    if ((b >= 17 && b < 32)) continue;
    EXPECT_EQ(image[b], source[b]) << b;
  }
  // Nothing from byte 37 onward is written, so these bytes stay at their zero start.
  for (size_t b = 37; b < image.size(); ++b) EXPECT_EQ(image[b], 0) << b;
}

// The error names the field as the view labels it and the page that shows it.
TEST(Codec, ConversionErrorNamesTheFieldAndItsPage) {
  // The same entry kind is named by its engineering label, with index and sub-page, or by its
  // compact-view label.
  struct Case {
    View view;
    const char* control;
    const char* expected;
  };
  for (const Case& c : {
           Case{View::kEngineering, "Edit70",
                "'1z' is not a valid integer value for X_location_C[5] on the page 'Sensor "
                "Config / X location'."},
           Case{View::kCompact, "Edit8",
                "'1z' is not a valid integer value for Sensitivity on the page 'Performance "
                "Config'."},
       }) {
    SCOPED_TRACE(c.control);
    MapForm form;
    ParseCurrentParameters(form, RandomImage(5), c.view);
    form.SetText(c.control, "1z");
    ParameterImage image{};
    try {
      GetCurrentParameters(form, image, c.view, 0);
      ADD_FAILURE() << "no conversion error";
    } catch (const ConversionError& error) {
      EXPECT_STREQ(error.what(), c.expected);
      EXPECT_EQ(error.control(), c.control);
    }
  }
}

// A number its bytes cannot hold is refused with the field named, not cut (300 is not 44).
TEST(Codec, OutOfRangeNumbersAreRefusedWithTheirField) {
  // Both 300 above and -1 below the u8 range 0 to 255 are refused, and the refused range is quoted
  // in the message.
  const struct {
    View view;
    const char* control;
    const char* typed;
    const char* expected;
  } cases[] = {
      {View::kCompact, "Edit8", "300",
       "'300' is out of range for Sensitivity (0 to 255) on the page 'Performance Config'."},
      {View::kCompact, "Edit8", "-1",
       "'-1' is out of range for Sensitivity (0 to 255) on the page 'Performance Config'."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.typed);
    MapForm form;
    ParseCurrentParameters(form, RandomImage(5), c.view);
    form.SetText(c.control, c.typed);
    ParameterImage image{};
    try {
      GetCurrentParameters(form, image, c.view, 0);
      ADD_FAILURE() << "no conversion error";
    } catch (const ConversionError& error) {
      EXPECT_STREQ(error.what(), c.expected);
      EXPECT_EQ(error.control(), c.control);
    }
  }
}

TEST(Codec, EncodingEmptyPagesFailsAtEdit1AndWritesNothing) {
  MapForm form;
  // ClearParameters empties Edit1, so encoding fails at the first entry before it writes any byte.
  ClearParameters(form);
  ParameterImage image{};
  try {
    GetCurrentParameters(form, image, View::kStandard, 0);
    FAIL() << "no conversion error";
  } catch (const ConversionError& error) {
    EXPECT_STREQ(error.what(),
                 "'' is not a valid integer value for PLUS_THRESHOLD_TOUCH on the page "
                 "'Performance Config'.");
  }
  EXPECT_EQ(image, ParameterImage{});
}

TEST(Codec, ClearParametersEmptiesOnlyTheFixedPages) {
  MapForm form;
  ParseCurrentParameters(form, RandomImage(4), View::kEngineering);
  // Edit175 and Edit172 lie outside the cleared range, so the values typed here must survive the
  // clear.
  form.SetText("Edit175", "0");
  form.SetText("Edit172", "8137");
  form.SetChecked("CheckBox1", true);
  ClearParameters(form);
  for (int n = 1; n <= 168; ++n) EXPECT_EQ(form.Text("Edit" + std::to_string(n)), "") << n;
  for (int n = 1; n <= 7; ++n) EXPECT_FALSE(form.Checked("CheckBox" + std::to_string(n))) << n;
  EXPECT_EQ(form.Text("Edit175"), "0");
  EXPECT_EQ(form.Text("Edit172"), "8137");
  // Edit178 is also outside the cleared range and keeps the text it got from the decode.
  EXPECT_NE(form.Text("Edit178"), "");
}

// Decode a random image, encode it over a copy: every named byte comes back, unnamed bytes
// are left alone; over a zero image only the named bytes appear.
TEST_P(CodecTest, RoundTripsTheWholeCatalogue) {
  const View view = GetParam();
  for (uint32_t seed : {1u, 2u, 3u}) {
    ParameterImage source = RandomImage(seed);
    // Normalising first matters because unnormalised flag or mode bits would not survive decoding,
    // and the copy comparison would fail.
    NormaliseForRoundTrip(source, view);
    ParseCurrentParameters(form, source, view);

    ParameterImage copy = source;
    // Passing the source's high nibble as the display code lets the mode byte rebuild exactly.
    GetCurrentParameters(form, copy, view, source[472] & 0xF0);
    EXPECT_EQ(copy, source);

    ParameterImage fresh{};
    // Encoding over a zeroed image shows which bytes the encoder writes at all.
    GetCurrentParameters(form, fresh, view, source[472] & 0xF0);
    for (const CatalogueEntry& entry : Catalogue()) {
      if (!InView(entry, view) || entry.type == ValueType::kS32) continue;
      for (int i = 0; i < ValueWidth(entry.type); ++i) {
        const size_t b = entry.offset + static_cast<size_t>(i);
        EXPECT_EQ(fresh[b], source[b]) << ControlOf(entry);
        // Each checked byte is zeroed, so any nonzero byte left for the final comparison was
        // written outside the catalogue; kS32 entries are not checked here.
        fresh[b] = 0;
      }
    }
    EXPECT_EQ(fresh, ParameterImage{});
  }
}

INSTANTIATE_TEST_SUITE_P(Views, CodecTest,
                         ::testing::Values(View::kEngineering, View::kCompact, View::kStandard));

TEST(Codec, DecodingFillsBothPlacesOfAMirroredValue) {
  MapForm form;
  ParameterImage image{};
  // Byte 7 feeds two controls, Edit8 and Edit175, while bytes 48 and 15 feed Edit176 and Edit177.
  image[7] = 200;
  image[48] = 31;
  image[15] = 3;
  ParseCurrentParameters(form, image, View::kStandard);
  EXPECT_EQ(form.Text("Edit8"), "200");
  EXPECT_EQ(form.Text("Edit175"), "200");
  EXPECT_EQ(form.Text("Edit176"), "31");
  EXPECT_EQ(form.Text("Edit177"), "3");
}

// Where the two places of a value disagree, the one the view puts in front of the user wins
// and the other follows.
TEST(Codec, MirroredValueComesFromTheEditTheViewShows) {
  struct Case {
    View view;
    int expected;
  };
  // The standard view takes Edit175's 20; the compact and engineering views take Edit8's 7, and
  // both controls are then set to the winning value.
  for (Case c : {Case{View::kStandard, 20}, Case{View::kCompact, 7}, Case{View::kEngineering, 7}}) {
    MapForm form;
    ParameterImage image{};
    ParseCurrentParameters(form, image, c.view);
    form.SetText("Edit8", "7");
    form.SetText("Edit175", "20");
    GetCurrentParameters(form, image, c.view, 0);
    EXPECT_EQ(image[7], c.expected);
    EXPECT_EQ(form.Text("Edit8"), std::to_string(c.expected));
    EXPECT_EQ(form.Text("Edit175"), std::to_string(c.expected));
  }
}

TEST(Codec, ModeComesFromTheRadioPairTheViewShows) {
  for (View view : {View::kStandard, View::kCompact}) {
    MapForm form;
    ParameterImage image{};
    ParseCurrentParameters(form, image, view);
    // The two radio pairs disagree on purpose: the compact view follows RadioButton2 and stores
    // mouse, while the standard view follows RadioButton3 and stores touch.
    form.SetChecked("RadioButton2", true);  // 'User' group says mouse
    form.SetChecked("RadioButton3", true);  // end-user page says touch
    GetCurrentParameters(form, image, view, 0);
    const bool mouse = view == View::kCompact;
    EXPECT_EQ(image[472], mouse ? 1 : 0);
    EXPECT_EQ(form.Checked("RadioButton2"), mouse);
    EXPECT_EQ(form.Checked("RadioButton4"), mouse);
    EXPECT_EQ(form.Checked("RadioButton1"), !mouse);
    EXPECT_EQ(form.Checked("RadioButton3"), !mouse);
  }
}

TEST(Codec, RegisterGridRoundTripsAndRejectsNonHexCells) {
  MapForm form;
  uint8_t bank[256];
  // Each bank byte is 255 minus its index, so bank[10] is 0xF5.
  for (int i = 0; i < 256; ++i) bank[i] = static_cast<uint8_t>(255 - i);
  ShowRegisterBank(form, bank);
  EXPECT_EQ(form.Cell(1, 1), "FF");
  EXPECT_EQ(form.Cell(16, 16), "00");
  // The grid has 16 columns per row, from row 1 and column 1: index 10 is column 11 of row 1,
  // showing F5, and index 255 is cell (16, 16), showing 00.
  EXPECT_EQ(form.Cell(11, 1), "F5");
  EXPECT_EQ(form.Cell(0, 0), "");  // headings are not ours

  ParameterImage image = RandomImage(9);
  const ParameterImage before = image;
  form.SetCell(2, 1, "7f");
  // The grid is written to image bytes 1024 to 1279 in the same order, so cell (2, 1), which is
  // index 1, lands at 1025 and the bytes outside that range keep their random values.
  GetCurrentRegValue(form, image);
  EXPECT_EQ(image[1024], 0xFF);
  EXPECT_EQ(image[1025], 0x7F);
  EXPECT_EQ(image[1279], 0x00);
  EXPECT_TRUE(std::equal(image.begin(), image.begin() + 1024, before.begin()));
  EXPECT_TRUE(std::equal(image.begin() + 1280, image.end(), before.begin() + 1280));

  // An empty cell is reported as '0x', so each cell's text is converted with a 0x prefix.
  form.SetCell(5, 3, "");
  try {
    GetCurrentRegValue(form, image);
    FAIL() << "no conversion error";
  } catch (const ConversionError& error) {
    EXPECT_STREQ(error.what(), "'0x' is not a valid integer value");
  }
}

}  // namespace
}  // namespace touch

namespace touch {
namespace {

// The typed codec reads every entry of every view as its page shows it.
TEST(Codec, VersionLabelsShowTheVersionText) {
  ParameterImage image{};
  const char text[] = "ABCD";
  // Only the four letters are copied; byte 488 stays zero after them.
  std::copy(text, text + 4, image.begin() + 484);
  MapForm form;
  ParseFWVersion(form, image, View::kEngineering);
  EXPECT_EQ(form.Text("Label170"), "ABCD");
  EXPECT_EQ(form.Text("Label180"), "ABCD");
}

TEST_P(CodecTest, TypedDecodingAgreesWithThePages) {
  const View view = GetParam();
  image = RandomImage(11);
  ParseCurrentParameters(form, image, view);
  for (const CatalogueEntry& entry : Catalogue()) {
    if (!InView(entry, view)) continue;
    const bool box = entry.type == ValueType::kFlag || entry.type == ValueType::kMode;
    // Checkboxes count as 0 or 1, and other controls are parsed with StrToInt, so DecodeEntry must
    // agree with what each page shows.
    const int64_t shown = box ? int64_t{form.Checked(ControlOf(entry))}
                              : int64_t{StrToInt(form.Text(ControlOf(entry)))};
    EXPECT_EQ(DecodeEntry(entry, image), shown) << ControlOf(entry);
  }
}

}  // namespace
}  // namespace touch
