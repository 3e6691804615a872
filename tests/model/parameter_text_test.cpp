// The text form of a parameter set and the comparison of two sets.
#include "model/parameter_text.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <random>
#include <regex>
#include <set>
#include <sstream>

#include "model/parameter_diff.h"
#include "model/parameter_source.h"
#include "support/temp_dir.h"
#include "words/error_words.h"

namespace touch {
namespace {

// Each byte comes from the generator's low eight bits; the fixed seeds used below make every run
// identical.
ParameterImage RandomImage(std::mt19937& random) {
  ParameterImage image;
  for (uint8_t& byte : image) byte = static_cast<uint8_t>(random());
  return image;
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// Replaces the first line that contains what with replacement (whole line).
std::string WithLine(const std::string& text, const std::string& what, const std::string& line) {
  std::string out;
  bool done = false;
  for (const std::string& current : Lines(text)) {
    out +=
        (!done && current.find(what) != std::string::npos ? (done = true, line) : current) + "\n";
  }
  EXPECT_TRUE(done) << what;
  return out;
}

TEST(ParameterText, RandomImagesComeBackByteForByte) {
  std::mt19937 random(17);
  for (int round = 0; round < 500; ++round) {
    const ParameterImage image = RandomImage(random);
    ParameterImage back;
    // With back prefilled with 0x5A, a byte the reader skipped shows up as a mismatch.
    back.fill(0x5A);
    // Over 500 rounds with seed 17, every byte position of the image sees many values, in both the
    // parameter lines and the byte runs.
    const Status read = ReadParameterText(ParameterText(image), back);
    ASSERT_TRUE(read.ok()) << read.message();
    ASSERT_EQ(back, image) << "round " << round;
  }
}

// One line per parameter in catalogue order and fixed-width byte runs: a change of one value
// changes exactly one line, which is what makes the text worth keeping under version control.
TEST(ParameterText, OneChangedValueChangesOneLine) {
  std::mt19937 random(3);
  const ParameterImage image = RandomImage(random);
  const std::vector<std::string> before = Lines(ParameterText(image));
  // 10 and 41 lie inside named parameters, 473 is a switch, and 500 and 1300 are bytes no
  // parameter covers, so each kind of line is hit.
  for (const size_t offset : {size_t{10}, size_t{41}, size_t{473}, size_t{500}, size_t{1300}}) {
    ParameterImage changed = image;
    // Flipping the lowest bit always changes the byte, so each offset makes exactly one change.
    changed[offset] ^= 0x01;
    const std::vector<std::string> after = Lines(ParameterText(changed));
    ASSERT_EQ(after.size(), before.size());
    int differing = 0;
    for (size_t i = 0; i < before.size(); ++i) differing += before[i] != after[i] ? 1 : 0;
    EXPECT_EQ(differing, 1) << "byte " << offset;
  }
  // Names are unique and follow the catalogue.
  std::set<std::string> names;
  size_t parameterLines = 0;
  // Matches a parameter line: four spaces, a quoted name, an optional minus sign, digits and an
  // optional comma. Byte-run lines hold quoted hex, so they never match.
  const std::regex parameter(R"re(^    "([^"]+)": -?\d+,?$)re");
  std::smatch match;
  for (const std::string& line : before) {
    if (!std::regex_match(line, match, parameter)) continue;
    ++parameterLines;
    EXPECT_TRUE(names.insert(match[1]).second) << match[1];
  }
  // Each matched line added a new name, so the equal counts prove that no name appears twice.
  EXPECT_EQ(parameterLines, names.size());
  EXPECT_EQ(before[1], "  \"format\": \"touch-parameter-set\",");
  EXPECT_EQ(before[2], "  \"version\": 1,");
  // Index 4 is the fifth line; it holds the first parameter, byte 0, written in decimal.
  EXPECT_EQ(before[4], "    \"PLUS_THRESHOLD_TOUCH\": " + std::to_string(image[0]) + ",");
}

// Hand edits go wrong in every way: whatever the text, the answer is an image or a refusal
// that names a line of the text, and a refusal leaves the image alone.
TEST(ParameterText, MangledTextsAreReadOrRefusedWithALine) {
  std::mt19937 random(472);
  const std::string good = ParameterText(RandomImage(random));
  const int lines = static_cast<int>(Lines(good).size());
  // The noise is made of characters that form JSON-like tokens, so many mangled texts still parse
  // and reach the value checks.
  const std::string noise = "{}[]:,\"-0123456789abcdefx \n\\tue";
  int refused = 0;
  for (int round = 0; round < 3000; ++round) {
    std::string text = good;
    // Each round makes one to three random edits.
    for (int edit = 0; edit < 1 + static_cast<int>(random() % 3); ++edit) {
      const size_t at = random() % text.size();
      switch (random() % 4) {
        case 0:
          text[at] = noise[random() % noise.size()];
          break;
        case 1:
          text.erase(at, 1 + random() % 8);
          break;
        case 2:
          text.insert(at, 1, noise[random() % noise.size()]);
          break;
        default:
          text.resize(at);
          break;
      }
      // Keeps the text non-empty, so the next random() % text.size() never divides by zero.
      if (text.empty()) text = "{";
    }
    ParameterImage image;
    image.fill(0x3C);
    const Status read = ReadParameterText(text, image);
    if (!read.ok()) {
      ++refused;
      ASSERT_GE(read.error().line, 1) << text;
      // The line named may lie past the end of the original text, because inserted newlines add
      // lines; lines + 8 allows for that.
      ASSERT_LE(read.error().line, lines + 8) << read.message();
      // A refused text must leave every byte of the image at its 0x3C fill.
      ASSERT_TRUE(std::all_of(image.begin(), image.end(), [](uint8_t b) { return b == 0x3C; }));
      continue;
    }
    ParameterImage again{};
    // An accepted text must describe a stable image: writing it out and reading it back gives the
    // same bytes.
    ASSERT_TRUE(ReadParameterText(ParameterText(image), again).ok());
    ASSERT_EQ(again, image);
  }
  // At least one of the 3000 texts must be refused, or the checks on refusals above were never
  // run.
  EXPECT_GT(refused, 0);
}

struct BadText {
  std::string find;     // the line to replace ("" = use text as it is)
  std::string replace;  // its new text
  int line;             // the line the error names
  // Text that the error subject must contain.
  std::string mentions;
};

TEST(ParameterText, RefusesWhatItCannotTakeAndNamesTheLine) {
  ParameterImage image{};
  image[10] = 0x34;
  const std::string good = ParameterText(image);
  const std::vector<std::string> lines = Lines(good);
  // Returns the 1-based number of the first line that contains what, or 0 if no line does.
  const auto lineOf = [&](const std::string& what) {
    for (size_t i = 0; i < lines.size(); ++i) {
      if (lines[i].find(what) != std::string::npos) return static_cast<int>(i) + 1;
    }
    return 0;
  };
  const int finger = lineOf("\"FINGER_GAP\"");
  const int minus = lineOf("\"THFailDeltaMINUS\"");
  const int distance = lineOf("\"Distance_long_Limit\"");
  // The byte run whose key is "1024".
  const int bank = lineOf("\"1024\"");
  const std::vector<BadText> cases = {
      {"\"FINGER_GAP\"", "    \"FINGER_GAPS\": 3,", finger, "no parameter named 'FINGER_GAPS'"},
      {"\"FINGER_GAP\"", "    \"FINGER_GAP\": 256,", finger,
       "256 is out of range for 'FINGER_GAP'"},
      {"\"THFailDeltaMINUS\"", "    \"THFailDeltaMINUS\": -129,", minus, "-128 to 127"},
      {"\"Distance_long_Limit\"", "    \"Distance_long_Limit\": 65536,", distance, "0 to 65535"},
      {"\"Distance_long_Limit\"", "    \"Distance_long_Limit\": 4.5,", distance, "whole numbers"},
      {"\"Distance_long_Limit\"", "    \"Distance_long_Limit\": \"300\",", distance,
       "needs a whole number"},
      {"\"FINGER_GAP\"", "    \"PLUS_THRESHOLD_TOUCH\": 1,", finger,
       "given twice (first on line 5)"},
      {"\"version\"", "", 1, "no \"version\""},
      {"\"version\"", "  \"version\": 2,", 3, "reads \"version\": 1 only"},
      {"\"1024\"", "    \"1024\": \"0G\",", bank, "'G' is not a hexadecimal digit"},
      {"\"17\"", "    \"16\": \"00\",", lineOf("\"17\""), "byte 16 belongs to a parameter"},
      {"\"FINGER_GAP\"", "    \"FINGER_GAP\": 3", finger + 1, "a ',' or '}' was expected"},
      {"\"format\"", "  \"owner\": \"me\",", 2, "\"owner\" is not part of a parameter set"},
  };
  for (const BadText& c : cases) {
    const std::string text = WithLine(good, c.find, c.replace);
    ParameterImage untouched;
    untouched.fill(0x77);
    const Status read = ReadParameterText(text, untouched);
    EXPECT_FALSE(read.ok()) << c.replace;
    EXPECT_EQ(read.error().line, c.line) << c.replace << ": " << read.error().subject;
    EXPECT_EQ(read.error().detail, ErrorDetail::kTextFault);
    EXPECT_NE(read.error().subject.find(c.mentions), std::string::npos) << read.error().subject;
    // Only byte 0 is checked; it still holds the 0x77 fill.
    EXPECT_EQ(untouched[0], 0x77) << "a refused text leaves the image alone";
  }
}

TEST(ParameterText, ChecksAndBytesMayBeLeftOutButParametersMayNot) {
  ParameterImage image{};
  // Byte 473 holds Auto_Calibration, and 700 lies in the byte run keyed "672", 28 bytes in.
  image[473] = 1;
  image[700] = 0xEE;
  const std::string text = ParameterText(image);
  // Flags take true/false as well; bytes left out are zero.
  std::string edited = WithLine(text, "\"Auto_Calibration\"", "    \"Auto_Calibration\": false,");
  // Blanking the "672" line drops that run, so its bytes read back as zero, byte 700 included.
  edited = WithLine(edited, "\"672\"", "");  // the run holding byte 700
  ParameterImage back{};
  Status read = ReadParameterText(edited, back);
  ASSERT_TRUE(read.ok()) << read.message();
  EXPECT_EQ(back[473], 0);
  EXPECT_EQ(back[700], 0);

  // Leaving out a parameter line is refused, because every parameter must be given.
  const std::string missing = WithLine(text, "\"SmoothNumber\"", "");
  read = ReadParameterText(missing, back);
  EXPECT_FALSE(read.ok());
  EXPECT_NE(read.error().subject.find("lacks 'SmoothNumber'"), std::string::npos)
      << read.error().subject;
}

// Every differing parameter once, in catalogue order, and only those; bytes no parameter
// covers come after them as runs.
TEST(ParameterDiff, ListsExactlyTheChangedNames) {
  struct Case {
    View view;
    std::vector<std::pair<size_t, uint8_t>> changes;  // offset, new byte
    std::vector<std::string> names;
    std::vector<size_t> runs;  // offsets of the byte runs
  };
  // Names come in catalogue order, not in the order of the changes: 96 is changed after 473 but is
  // listed before it. Byte 11 is the second byte of the parameter at 10. The same bytes 45 and 472
  // give different names in each view. Changed bytes that no parameter covers are grouped into
  // runs: 20 and 21 form one run at 20, and 1040 and 1041 form one run at 1040. Byte 490 is
  // reported only as a run.
  const std::vector<Case> cases = {
      {View::kEngineering, {}, {}, {}},
      {View::kEngineering,
       {{11, 0x12}, {41, 0xFF}, {473, 2}, {96, 1}},
       {"Distance_long_Limit", "THFailDeltaMINUS", "Y_location_C[0]", "Auto_Calibration"},
       {}},
      {View::kEngineering, {{45, 9}, {472, 1}}, {"MINUS_SENS_LD_WN", "Noise_Detection_Switch"}, {}},
      {View::kStandard, {{45, 9}, {472, 1}}, {"Initial Error Counter", "Mouse Mode"}, {}},
      {View::kEngineering,
       {{20, 1}, {21, 1}, {1024, 5}, {1040, 5}, {1041, 6}},
       {},
       {20, 1024, 1040}},
      {View::kStandard, {{56, 9}, {490, 0x41}}, {"Click Response Time"}, {490}},
  };
  for (const Case& c : cases) {
    ParameterImage a{};
    // Each change listed above really differs from this pattern; for example, 473 * 7 mod 256 is
    // 239, not 2.
    for (size_t i = 0; i < a.size(); ++i) a[i] = static_cast<uint8_t>(i * 7);
    ParameterImage b = a;
    for (const auto& [offset, byte] : c.changes) b[offset] = byte;
    const ImageDifference difference = CompareImages(a, b, c.view);
    std::vector<std::string> names;
    for (const ParameterDifference& parameter : difference.parameters) {
      names.emplace_back(EntryName(*parameter.entry));
    }
    EXPECT_EQ(names, c.names);
    std::vector<size_t> runs;
    for (const ByteRunDifference& run : difference.bytes) runs.push_back(run.offset);
    EXPECT_EQ(runs, c.runs);
    // same() is true exactly when neither parameters nor runs are listed.
    EXPECT_EQ(difference.same(), c.names.empty() && c.runs.empty());
  }
}

TEST(ParameterDiff, LinesGiveNamePageAndBothValues) {
  ParameterImage a{};
  ParameterImage b{};
  // 0x34 and 0x12 at 10..11 read as 0x1234 = 4660, and 0xFF at 41 reads as -1.
  b[10] = 0x34;
  b[11] = 0x12;
  b[41] = 0xFF;
  b[1024] = 0xAB;
  b[1025] = 0x01;
  const std::vector<std::string> lines =
      Lines(DifferenceListing(CompareImages(a, b, View::kEngineering)));
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_TRUE(std::regex_match(
      lines[0],
      std::regex(R"(Distance_long_Limit +Performance Config +0 \(0x0000\) -> 4660 \(0x1234\))")))
      << lines[0];
  EXPECT_TRUE(
      std::regex_match(lines[1], std::regex(R"(THFailDeltaMINUS +Performance Config +0 -> -1)")))
      << lines[1];
  // The run is shown as just the bytes that changed, 1024..1025, with both values in hex.
  EXPECT_TRUE(std::regex_match(
      lines[2], std::regex(R"(bytes 1024\.\.1025 +\(no parameter\) +00 00 -> AB 01)")))
      << lines[2];
}

TEST(ParameterSource, TellsTheKindsApart) {
  test::TempDir scratch;
  const auto write = [&](const std::string& name, const std::string& bytes) {
    std::ofstream(scratch.path() / name, std::ios::binary) << bytes;
    return (scratch.path() / name).string();
  };
  ParameterImage image{};
  // A raw set whose first byte is '{' must still be taken as raw bytes, not as text.
  image[0] = '{';  // a .par may well begin with the byte of '{'
  image[5] = 9;
  const std::string par(image.begin(), image.end());
  // A real area with no zero byte at all that opens with '{': still 1536 raw bytes.
  ParameterImage dense;
  for (size_t i = 0; i < dense.size(); ++i) dense[i] = static_cast<uint8_t>(1 + i % 200);
  dense[0] = '{';
  // A firmware image of 0x8000 bytes of 0xFF with the set placed at 0x7000; the loader must find
  // the set there.
  std::string flash(0x8000, '\xFF');
  flash.replace(0x7000, par.size(), par);
  const std::string text = ParameterText(image);
  std::string utf16 = "\xFF\xFE";
  // UTF-16 little-endian: the FF FE mark, then each ASCII character followed by a zero byte.
  for (const char c : text) utf16 += std::string{c, '\0'};
  struct Case {
    std::string path;
    bool pad;
    bool ok;
    ParameterSource source;
    std::string mentions;  // in the error, or "" when ok
    ParameterImage wanted;
  };
  ParameterImage padded{};
  padded[0] = 7;
  padded[1] = 8;
  // The size decides, not the extension: dense.json has 1536 raw bytes and is read as a parameter
  // file. A six-byte notes.txt is refused as a short parameter file. With pad set, a short file is
  // zero-filled, but an empty one is still refused.
  const std::vector<Case> cases = {
      {write("p.par", par), false, true, ParameterSource::kParameterFile, "", image},
      {write("dense.par", std::string(dense.begin(), dense.end())), false, true,
       ParameterSource::kParameterFile, "", dense},
      {write("dense.json", std::string(dense.begin(), dense.end())), false, true,
       ParameterSource::kParameterFile, "", dense},
      {write("short.par", std::string("\x07\x08", 2)),
       false,
       false,
       ParameterSource::kParameterFile,
       "is 2 bytes: not a parameter file (1536 bytes)",
       {}},
      {write("notes.txt", "notes!"),
       false,
       false,
       ParameterSource::kParameterFile,
       "is 6 bytes",
       {}},
      {write("padded.par", std::string("\x07\x08", 2)), true, true, ParameterSource::kParameterFile,
       "", padded},
      {write("fw.bin", flash), false, true, ParameterSource::kFirmwareImage, "", image},
      {write("p.json", text), false, true, ParameterSource::kText, "", image},
      {write("p.txt", "\n" + text), false, true, ParameterSource::kText, "", image},
      {write("bom.txt", "\xEF\xBB\xBF" + text), false, true, ParameterSource::kText, "", image},
      {write("utf16.json", utf16),
       false,
       false,
       ParameterSource::kText,
       "is UTF-16 text; a parameter set is read as UTF-8: save it as UTF-8",
       {}},
      {write("broken.json", "{\n\"version\": 1\n"), false, false, ParameterSource::kText, "'", {}},
      {write("big.bin", std::string(2000, '\1')),
       false,
       false,
       ParameterSource::kParameterFile,
       "not a parameter file",
       {}},
      {write("empty.par", ""), true, false, ParameterSource::kParameterFile, "empty", {}},
      {(scratch.path() / "none.par").string(),
       false,
       false,
       ParameterSource::kParameterFile,
       "none.par",
       {}},
  };
  for (const Case& c : cases) {
    ParameterImage loaded;
    loaded.fill(0xCC);
    // With loaded prefilled with 0xCC, a refusal can be seen to leave byte 0 untouched.
    const Result<LoadedSet> result = LoadParameterSet(c.path, loaded, {.pad = c.pad});
    const std::string said = result.ok() ? std::string() : ErrorText(result.error());
    EXPECT_EQ(result.ok(), c.ok) << c.path << ": " << said;
    if (!c.ok) {
      EXPECT_NE(said.find(c.mentions), std::string::npos) << said;
      EXPECT_EQ(loaded[0], 0xCC) << c.path;
      continue;
    }
    EXPECT_EQ(result->source, c.source) << c.path;
    EXPECT_EQ(loaded, c.wanted) << c.path;
  }
  // Only a raw file shorter than a whole set is one that zero-filling would take.
  ParameterImage loaded{};
  const Result<LoadedSet> shortFile = LoadParameterSet(write("s.par", "ab"), loaded);
  ASSERT_FALSE(shortFile.ok());
  // A short raw file is bad input with detail kShortFile; a 2000-byte file is kNotParameterSet and
  // records its size; pad turns the short file into a success marked padded; a missing file is a
  // file error.
  EXPECT_EQ(shortFile.kind(), ErrorKind::kBadInput);
  EXPECT_EQ(shortFile.error().detail, ErrorDetail::kShortFile);
  const Result<LoadedSet> longFile =
      LoadParameterSet(write("l.bin", std::string(2000, '\1')), loaded);
  ASSERT_FALSE(longFile.ok());
  EXPECT_EQ(longFile.error().detail, ErrorDetail::kNotParameterSet);
  EXPECT_EQ(longFile.error().size, 2000u);
  const Result<LoadedSet> filled = LoadParameterSet(write("s.par", "ab"), loaded, {.pad = true});
  ASSERT_TRUE(filled.ok()) << filled.message();
  EXPECT_TRUE(filled->padded);
  const Result<LoadedSet> missing =
      LoadParameterSet((scratch.path() / "none.par").string(), loaded);
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(missing.kind(), ErrorKind::kFile);
}

// The window's Load keeps taking any raw file, zero-filled or cut, but reads a 1536-byte
// file as raw bytes and text by its header, as every other reader does.
TEST(ParameterSource, LoadZeroFillsRawFilesButKnowsTextAndWholeFiles) {
  test::TempDir scratch;
  const auto write = [&](const std::string& name, const std::string& bytes) {
    std::ofstream(scratch.path() / name, std::ios::binary) << bytes;
    return (scratch.path() / name).string();
  };
  ParameterImage dense;
  // 1536 bytes that all equal '{' are still read as a whole raw set.
  dense.fill('{');
  ParameterImage loaded{};
  ASSERT_TRUE(
      LoadParameterFileOrText(write("d.json", std::string(dense.begin(), dense.end())), loaded)
          .ok());
  EXPECT_EQ(loaded, dense);
  const Result<LoadedSet> shortFile = LoadParameterFileOrText(write("s.par", "ab"), loaded);
  ASSERT_TRUE(shortFile.ok()) << shortFile.message();
  // "ab" lands in bytes 0 and 1, and byte 2 is zero-filled.
  EXPECT_EQ(loaded[1], 'b');
  EXPECT_EQ(loaded[2], 0);
  const Result<LoadedSet> text =
      LoadParameterFileOrText(write("t.txt", "\xEF\xBB\xBF" + ParameterText(dense)), loaded);
  EXPECT_TRUE(text.ok()) << text.message();
  EXPECT_EQ(text->source, ParameterSource::kText);
}

// Names from a file are shown with their control characters escaped, whatever the fault.
TEST(ParameterText, EscapesControlCharactersAndRefusesRepeatedKeys) {
  const std::string good = ParameterText(ParameterImage{});
  const struct {
    std::string text;
    int line;
    std::string says;
  } cases[] = {
      {WithLine(good, "\"version\"", "  \"version\": 1,\n  \"version\": 2,"), 4,
       "line 4: \"version\" is given twice (first on line 3)"},
      {good.substr(0, good.size() - 2) + ",\n  \"parameters\": {}\n}\n", 0, "is given twice"},
      {good.substr(0, good.size() - 2) + ",\n  \"bytes\": {}\n}\n", 0, "\"bytes\" is given twice"},
      {WithLine(good, "\"17\"", "    \"17\": \"00\", \"17\": \"00\","), 0, "\"17\" is given twice"},
      {WithLine(good, "PLUS_THRESHOLD_TOUCH", "    \"PLUS\\u001b[31m\\u0007\": 1,"), 0,
       "'PLUS\\x1B[31m\\x07'"},
  };
  for (const auto& c : cases) {
    ParameterImage image{};
    const Status read = ReadParameterText(c.text, image);
    ASSERT_FALSE(read.ok()) << c.says;
    // As a file of that text is worded.
    Error fault = read.error();
    // The step and path are set as they would be for a file, so ErrorText words the message as it
    // would for one.
    fault.step = FailedStep::kReadParameterSet;
    fault.path = "p";
    const std::string said = ErrorText(fault);
    // A line of 0 in a case means its line number is not checked.
    if (c.line != 0) {
      EXPECT_EQ(read.error().line, c.line) << said;
    }
    EXPECT_NE(said.find(c.says), std::string::npos) << said;
    // The final message may contain no byte below 0x20, so control characters from a name never
    // reach the output raw.
    EXPECT_TRUE(std::none_of(said.begin(), said.end(), [](char ch) {
      return static_cast<unsigned char>(ch) < 0x20;
    })) << said;
  }
}

}  // namespace
}  // namespace touch
