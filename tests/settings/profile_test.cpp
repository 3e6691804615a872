/*
 * Tests the INI profile functions. GetProfileInt reads an integer for a section and key, falling
 * back to a default. WriteProfileString replaces or inserts one key and keeps every other byte of
 * the file. ProfileInt turns text into an int. The table tests reuse one temporary file, rewrite
 * it before each case, and tag each failure with the case's name. Other tests check that a missing
 * file is created without leftover temporaries, that symlinks and file modes survive a write, and
 * that refused or forbidden writes leave the file as it was; the permission checks run through
 * RunUnprivileged so they still bind when the suite runs as root.
 */
#include "settings/profile.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "support/temp_dir.h"
#include "support/unprivileged.h"

namespace touch {
namespace {

using test::ReadText;
using test::TempDir;
using test::WriteText;

// expected is the result with a default of 77, so 77 means the key gave no value, and 0 means a
// value that does not start with a number.
struct ReadCase {
  const char* name;
  const char* text;
  const char* section;
  const char* key;
  int32_t expected;  // with default 77
};

// Names match regardless of case and surrounding blanks. A value is read from its leading digits,
// after an optional sign or quotes. Only the first matching section and the first matching key
// count. Lines starting with ';' and lines without a key name are skipped.
const ReadCase kReadCases[] = {
    {.name = "plain",
     .text = "[GENERAL]\nVID=10147\n",
     .section = "GENERAL",
     .key = "VID",
     .expected = 10147},
    {.name = "names ignore case",
     .text = "[general]\nvid=5\n",
     .section = "GENERAL",
     .key = "VID",
     .expected = 5},
    {.name = "blanks around names and value",
     .text = "  [ GENERAL ]  \n\t VID \t=  42 \t\n",
     .section = "GENERAL",
     .key = "VID",
     .expected = 42},
    {.name = "CRLF",
     .text = "[GENERAL]\r\nVID=7\r\nPID=9\r\n",
     .section = "GENERAL",
     .key = "VID",
     .expected = 7},
    {.name = "leading digits",
     .text = "[G]\nK=12abc\n",
     .section = "G",
     .key = "K",
     .expected = 12},
    {.name = "not a number", .text = "[G]\nK=abc\n", .section = "G", .key = "K", .expected = 0},
    // An empty or blank value is no value: the default, as the profile functions give it.
    {.name = "empty value", .text = "[G]\nK=\n", .section = "G", .key = "K", .expected = 77},
    {.name = "blank value", .text = "[G]\nK=   \n", .section = "G", .key = "K", .expected = 77},
    {.name = "empty quotes", .text = "[G]\nK=\"\"\n", .section = "G", .key = "K", .expected = 77},
    {.name = "negative", .text = "[G]\nK=-15\n", .section = "G", .key = "K", .expected = -15},
    {.name = "plus sign", .text = "[G]\nK=+15\n", .section = "G", .key = "K", .expected = 15},
    {.name = "sign alone", .text = "[G]\nK=-\n", .section = "G", .key = "K", .expected = 0},
    {.name = "quoted", .text = "[G]\nK=\"31\"\n", .section = "G", .key = "K", .expected = 31},
    {.name = "trailing comment is part of the value",
     .text = "[G]\nK=4 ; four\n",
     .section = "G",
     .key = "K",
     .expected = 4},
    {.name = "first key wins",
     .text = "[G]\nK=1\nK=2\n",
     .section = "G",
     .key = "K",
     .expected = 1},
    {.name = "first section wins",
     .text = "[G]\nA=1\n[G]\nK=2\n",
     .section = "G",
     .key = "K",
     .expected = 77},
    {.name = "key of another section",
     .text = "[G]\nA=1\n[H]\nK=2\n",
     .section = "G",
     .key = "K",
     .expected = 77},
    {.name = "key before any section",
     .text = "K=3\n[G]\n",
     .section = "G",
     .key = "K",
     .expected = 77},
    {.name = "commented key",
     .text = "[G]\n;K=3\n  ; K=4\n",
     .section = "G",
     .key = "K",
     .expected = 77},
    {.name = "missing section", .text = "[H]\nK=3\n", .section = "G", .key = "K", .expected = 77},
    {.name = "prefix of a name is not the name",
     .text = "[G]\nKK=3\n",
     .section = "G",
     .key = "K",
     .expected = 77},
    {.name = "no line break at the end",
     .text = "[G]\nK=8",
     .section = "G",
     .key = "K",
     .expected = 8},
    {.name = "byte-order mark",
     .text = "\xEF\xBB\xBF[G]\nK=6\n",
     .section = "G",
     .key = "K",
     .expected = 6},
    {.name = "junk lines",
     .text = "[G]\ngarbage\n\n=5\nK=2\n",
     .section = "G",
     .key = "K",
     .expected = 2},
};

// One path serves every case; WriteText replaces the whole file before each read.
TEST(ProfileRead, Cases) {
  TempDir dir;
  const std::string path = dir.File("p.ini");
  for (const ReadCase& c : kReadCases) {
    WriteText(path, c.text);
    EXPECT_EQ(GetProfileInt(path, c.section, c.key, 77), c.expected) << c.name;
  }
}

// A path that cannot be opened as a file, whether absent or a directory, gives the default rather
// than an error.
TEST(ProfileRead, MissingOrUnreadableFileGivesDefault) {
  TempDir dir;
  EXPECT_EQ(GetProfileInt(dir.File("absent.ini"), "G", "K", -3), -3);
  EXPECT_EQ(GetProfileInt(dir.path().string(), "G", "K", 4), 4);  // a directory
}

// after holds the exact bytes the file must contain once the write is done.
struct WriteCase {
  const char* name;
  const char* before;
  const char* section;
  const char* key;
  const char* value;
  const char* after;
};

// A replaced line keeps the key's spelling, indentation, line ending and the blanks after the
// value, but a trailing comment is dropped along with the blanks before it. A new key goes right
// after the section's last key line, or after its header, ahead of blanks and comments that lead
// into the next section. A new section is appended at the end. New lines follow the file's line
// ending, with LF for an empty file.
const WriteCase kWriteCases[] = {
    {.name = "replace in place",
     .before = "; settings\n[GENERAL]\nVID=1\nPID=3\n",
     .section = "GENERAL",
     .key = "VID",
     .value = "22",
     .after = "; settings\n[GENERAL]\nVID=22\nPID=3\n"},
    {.name = "CRLF kept",
     .before = "[GENERAL]\r\nVID=1\r\nPID=3\r\n",
     .section = "GENERAL",
     .key = "PID",
     .value = "4",
     .after = "[GENERAL]\r\nVID=1\r\nPID=4\r\n"},
    {.name = "case and blanks kept",
     .before = "[ general ]\n  Vid =  1  ; old\n",
     .section = "GENERAL",
     .key = "VID",
     .value = "0",
     .after = "[ general ]\n  Vid =  0\n"},
    {.name = "blanks after the value kept",
     .before = "[G]\nK = 1  \n",
     .section = "G",
     .key = "K",
     .value = "0",
     .after = "[G]\nK = 0  \n"},
    {.name = "empty value filled",
     .before = "[G]\nK=\nL=2\n",
     .section = "G",
     .key = "K",
     .value = "5",
     .after = "[G]\nK=5\nL=2\n"},
    {.name = "first of two keys replaced",
     .before = "[G]\nK=1\nK=2\n",
     .section = "G",
     .key = "K",
     .value = "0",
     .after = "[G]\nK=0\nK=2\n"},
    {.name = "first of two sections",
     .before = "[G]\nA=1\n[H]\n[G]\nK=2\n",
     .section = "G",
     .key = "K",
     .value = "0",
     .after = "[G]\nA=1\nK=0\n[H]\n[G]\nK=2\n"},
    {.name = "no line break at the end stays so",
     .before = "[G]\nK=1",
     .section = "G",
     .key = "K",
     .value = "0",
     .after = "[G]\nK=0"},
    {.name = "new key after the section's last key",
     .before = "[G]\nA=1\n; about H\n\n[H]\nB=2\n",
     .section = "G",
     .key = "K",
     .value = "3",
     .after = "[G]\nA=1\nK=3\n; about H\n\n[H]\nB=2\n"},
    {.name = "new key in a section without keys",
     .before = "[G]\n\n[H]\n",
     .section = "g",
     .key = "K",
     .value = "3",
     .after = "[G]\nK=3\n\n[H]\n"},
    {.name = "new key in CRLF file",
     .before = "[G]\r\nA=1\r\n\r\n",
     .section = "G",
     .key = "K",
     .value = "3",
     .after = "[G]\r\nA=1\r\nK=3\r\n\r\n"},
    {.name = "new key at an open end",
     .before = "[G]\nA=1",
     .section = "G",
     .key = "K",
     .value = "3",
     .after = "[G]\nA=1\nK=3"},
    {.name = "commented key is not the key",
     .before = "[G]\n;K=1\n",
     .section = "G",
     .key = "K",
     .value = "0",
     .after = "[G]\nK=0\n;K=1\n"},
    {.name = "new section at the end",
     .before = "[G]\nA=1\n",
     .section = "DRAWING",
     .key = "FLIP_X",
     .value = "1",
     .after = "[G]\nA=1\n[DRAWING]\nFLIP_X=1\n"},
    {.name = "new section, CRLF, open end",
     .before = "[G]\r\nA=1",
     .section = "D",
     .key = "K",
     .value = "1",
     .after = "[G]\r\nA=1\r\n[D]\r\nK=1"},
    {.name = "empty file",
     .before = "",
     .section = "GENERAL",
     .key = "IC",
     .value = "5",
     .after = "[GENERAL]\nIC=5\n"},
};

// The third check reads the key back and compares it with ProfileInt of the written text, so every
// write must also parse the way the reader does.
TEST(ProfileWrite, ExactBytes) {
  TempDir dir;
  const std::string path = dir.File("p.ini");
  for (const WriteCase& c : kWriteCases) {
    WriteText(path, c.before);
    EXPECT_TRUE(WriteProfileString(path, c.section, c.key, c.value)) << c.name;
    EXPECT_EQ(ReadText(path), c.after) << c.name;
    EXPECT_EQ(GetProfileInt(path, c.section, c.key, -1), ProfileInt(c.value)) << c.name;
  }
}

// Counting the directory's entries shows that only new.ini remains and no temporary file was left
// behind.
TEST(ProfileWrite, CreatesMissingFileAndLeavesNoTemporaries) {
  TempDir dir;
  const std::string path = dir.File("new.ini");
  ASSERT_TRUE(WriteProfileString(path, "GENERAL", "IC", "7"));
  ASSERT_TRUE(WriteProfileString(path, "DEBUG", "SET_REPORT_XY", "0"));
  EXPECT_EQ(ReadText(path), "[GENERAL]\nIC=7\n[DEBUG]\nSET_REPORT_XY=0\n");
  int entries = 0;
  for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(dir.path())) ++entries;
  EXPECT_EQ(entries, 1);
}

// Writing through the link must update its target, leave the link a link, and keep the target's
// 0640 mode.
TEST(ProfileWrite, KeepsModeAndWritesThroughSymlink) {
  TempDir dir;
  const std::string real = dir.File("real.ini");
  const std::string link = dir.File("link.ini");
  WriteText(real, "[G]\nK=1\n");
  ASSERT_EQ(::chmod(real.c_str(), 0640), 0);
  std::filesystem::create_symlink(real, link);
  ASSERT_TRUE(WriteProfileString(link, "G", "K", "2"));
  EXPECT_TRUE(std::filesystem::is_symlink(link));
  EXPECT_EQ(ReadText(real), "[G]\nK=2\n");
  struct stat st {};
  ASSERT_EQ(::stat(real.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0640u);
}

// These inputs are refused: a path whose directory does not exist, a value holding a line break,
// and a key holding '='. None of them may create x.ini.
TEST(ProfileWrite, RefusesWhatItCannotWriteAndLosesNothing) {
  TempDir dir;
  EXPECT_FALSE(WriteProfileString(dir.File("no/such/dir.ini"), "G", "K", "1"));
  EXPECT_FALSE(WriteProfileString(dir.File("x.ini"), "G", "K", "1\n[H]"));
  EXPECT_FALSE(WriteProfileString(dir.File("x.ini"), "G", "K=", "1"));
  EXPECT_FALSE(std::filesystem::exists(dir.File("x.ini")));
  // Permissions bind ordinary users only: as root, these run as nobody.
  const bool root = ::geteuid() == 0;
  const std::string path = dir.File("locked.ini");
  WriteText(path, "[G]\nK=1\n");
  if (root) {
    // The directory is root's with mode 0755, so nobody cannot create a file in it, while the file
    // itself becomes nobody's.
    ASSERT_EQ(::chmod(dir.path().c_str(), 0755), 0);  // root's folder: nobody adds no file
    ASSERT_EQ(::chown(path.c_str(), test::kNobody, test::kNoGroup), 0);
  }
  ASSERT_EQ(::chmod(path.c_str(), 0000), 0);  // unreadable: rewriting it would drop its contents
  // RunUnprivileged returns the lambda's value, which is 1 only if the write succeeded. The
  // expected 0 means the write was refused.
  EXPECT_EQ(test::RunUnprivileged([&] { return WriteProfileString(path, "G", "K", "2") ? 1 : 0; }),
            0);
  // The file is made readable again only to show that its contents are unchanged.
  ASSERT_EQ(::chmod(path.c_str(), 0600), 0);
  EXPECT_EQ(ReadText(path), "[G]\nK=1\n");
  // A folder closed for new files but a file we may write: changed in place, as the profile
  // functions do.
  if (!root) {
    // For an ordinary user, a directory of mode 0500 allows no new file, the same state root's
    // 0755 directory gives nobody above.
    ASSERT_EQ(::chmod(dir.path().c_str(), 0500), 0);
  }
  // Here the lambda returns 0 on success, the reverse of the check above.
  EXPECT_EQ(test::RunUnprivileged([&] { return WriteProfileString(path, "G", "K", "2") ? 0 : 1; }),
            0);
  EXPECT_EQ(ReadText(path), "[G]\nK=2\n");
  struct stat st {};
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  // The 07777 mask also covers the setuid, setgid and sticky bits, so none of them may appear.
  EXPECT_EQ(st.st_mode & 07777, 0600u);
}

// Values above INT32_MAX wrap the way a 32-bit conversion does, so 4294967295 becomes -1, and a
// leading blank is skipped.
TEST(ProfileInt, WrapsLikeA32BitConversion) {
  EXPECT_EQ(ProfileInt("2147483647"), 2147483647);
  EXPECT_EQ(ProfileInt("4294967295"), -1);
  EXPECT_EQ(ProfileInt(" 8"), 8);
}

}  // namespace
}  // namespace touch
