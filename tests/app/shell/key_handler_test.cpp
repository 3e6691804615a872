/*
 * Tests KeyHandler's shortcut keys through the KeyEffects it calls. RecordingEffects logs each
 * effect as one line, and a table of key sequences compares that log and the prefix left armed
 * after the last key. One test runs SettingsKeyEffects against a real settings file to check what
 * H writes. Death tests run the exit shortcuts with the real exit in a child process. They check
 * exit code 1, that static objects were destroyed, and what the settings file holds afterwards.
 */
#include "app/shell/key_handler.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "support/temp_dir.h"

namespace touch {
namespace {

using test::ReadText;
using test::TempDir;
using test::WriteText;

// Records every effect as one short line.
class RecordingEffects final : public KeyEffects {
 public:
  // What deviceOpen answers. The K and Z cases show registers are written only when it is true.
  bool open = false;
  std::vector<std::string> log;

  bool deviceOpen() override { return open; }
  // Logged as "reg R=V". K writes 2 and Z writes 4, both to register 0.
  void writeRegister(uint8_t reg, uint8_t value) override {
    log.push_back("reg " + std::to_string(reg) + "=" + std::to_string(value));
  }
  // Logs the whole flag set on each call, so a case sees the state building up: H then H gives x1,
  // then x0.
  void updateIni(const ShellFlags& f) override {
    log.push_back("ini x" + std::to_string(f.flipX) + " y" + std::to_string(f.flipY) + " demo" +
                  std::to_string(f.demoMode));
  }
  void writeIc(char digit) override { log.push_back(std::string("IC=") + digit); }
  // Only records, so keys after an exit shortcut still run. The death test below uses the real
  // exit.
  void exitProcess(int code) override { log.push_back("exit " + std::to_string(code)); }
};

KeyEvent L(char c) { return KeyEvent::Letter(c); }
KeyEvent D(char c) { return KeyEvent::MainDigit(c); }
// The cases use Other for keypad and function keys. None of them acts, and Other also disarms a
// pending T.
KeyEvent O() { return KeyEvent::Other(); }

struct KeyCase {
  const char* name;
  std::vector<KeyEvent> keys;
  bool open;
  std::vector<std::string> effects;
  // What keyPrefix returns after the last key: 1 only when T is the last key pressed.
  uint32_t prefixAfter;
};

// After T, the digits 3, 5, 6 and 7 write IC and exit. Any other key disarms with no effect. For
// example, T, 4, 5 does nothing: 4 disarms, and the 5 that follows is a bare digit.
const KeyCase kKeyCases[] = {
    {.name = "H toggles flipX, either case",
     .keys = {L('h'), L('H')},
     .open = false,
     .effects = {"ini x1 y0 demo0", "ini x0 y0 demo0"},
     .prefixAfter = 0},
    {.name = "V toggles flipY",
     .keys = {L('V')},
     .open = false,
     .effects = {"ini x0 y1 demo0"},
     .prefixAfter = 0},
    {.name = "K and Z with the link open",
     .keys = {L('k'), L('Z')},
     .open = true,
     .effects = {"reg 0=2", "reg 0=4"},
     .prefixAfter = 0},
    {.name = "K and Z with the link closed",
     .keys = {L('K'), L('z')},
     .open = false,
     .effects = {},
     .prefixAfter = 0},
    {.name = "T arms", .keys = {L('t')}, .open = false, .effects = {}, .prefixAfter = 1},
    {.name = "T then 5",
     .keys = {L('T'), D('5')},
     .open = false,
     .effects = {"IC=5", "exit 1"},
     .prefixAfter = 0},
    {.name = "T then 3, 6, 7",
     .keys = {L('T'), D('3'), L('T'), D('6'), L('T'), D('7')},
     .open = false,
     .effects = {"IC=3", "exit 1", "IC=6", "exit 1", "IC=7", "exit 1"},
     .prefixAfter = 0},
    {.name = "T then 4", .keys = {L('T'), D('4')}, .open = false, .effects = {}, .prefixAfter = 0},
    {.name = "T, 4, 5",
     .keys = {L('T'), D('4'), D('5')},
     .open = false,
     .effects = {},
     .prefixAfter = 0},
    {.name = "T then a letter disarms without acting",
     .keys = {L('T'), L('H')},
     .open = false,
     .effects = {},
     .prefixAfter = 0},
    {.name = "T then T disarms",
     .keys = {L('T'), L('T')},
     .open = false,
     .effects = {},
     .prefixAfter = 0},
    {.name = "T then keypad 5",
     .keys = {L('T'), O(), D('5')},
     .open = false,
     .effects = {},
     .prefixAfter = 0},
    {.name = "digits alone do nothing",
     .keys = {D('5'), D('3')},
     .open = false,
     .effects = {},
     .prefixAfter = 0},
    {.name = "keypad and function keys do nothing",
     .keys = {O(), O()},
     .open = true,
     .effects = {},
     .prefixAfter = 0},
    {.name = "other letters do nothing",
     .keys = {L('a'), L('q'), L('y')},
     .open = true,
     .effects = {},
     .prefixAfter = 0},
    {.name = "X exits", .keys = {L('x')}, .open = false, .effects = {"exit 1"}, .prefixAfter = 0},
    {.name = "P sets demo mode, writes, exits",
     .keys = {L('p')},
     .open = false,
     .effects = {"ini x0 y0 demo1", "exit 1"},
     .prefixAfter = 0},
};

TEST(KeyHandler, Sequences) {
  for (const KeyCase& c : kKeyCases) {
    RecordingEffects effects;
    effects.open = c.open;
    // A fresh handler for each case, so no armed prefix carries over from the case before.
    KeyHandler handler(effects);
    for (const KeyEvent& key : c.keys) handler.HandleKey(key);
    EXPECT_EQ(effects.log, c.effects) << c.name;
    EXPECT_EQ(handler.keyPrefix(), c.prefixAfter) << c.name;
  }
}

TEST(KeyHandler, ClearPrefixDisarms) {
  RecordingEffects effects;
  KeyHandler handler(effects);
  handler.HandleKey(L('T'));
  // The armed T is dropped, so the following 5 counts as a bare digit and nothing is written.
  handler.ClearPrefix();
  handler.HandleKey(D('5'));
  EXPECT_TRUE(effects.log.empty());
}

TEST(KeyHandler, HAgainstTheSettingsFile) {
  TempDir dir;
  const std::string path = SettingsPath(dir.path().string());
  // The existing [DEBUG] section stays as it is. H appends [GENERAL] with DEMOMODE=0 and [DRAWING]
  // with FLIP_X=1, and the file gets no FLIP_Y line.
  WriteText(path, "[DEBUG]\nSET_REPORT_XY=0\nDISPLAY_REPORT_XY=0\n");
  struct Effects final : SettingsKeyEffects {
    using SettingsKeyEffects::SettingsKeyEffects;
    // Only the device effects are stubbed here. The settings writes and the exit come from
    // SettingsKeyEffects.
    bool deviceOpen() override { return false; }
    void writeRegister(uint8_t, uint8_t) override {}
  } effects(path);
  KeyHandler handler(effects);
  handler.HandleKey(L('h'));
  EXPECT_EQ(ReadText(path),
            "[DEBUG]\nSET_REPORT_XY=0\nDISPLAY_REPORT_XY=0\n[GENERAL]\nDEMOMODE=0\n[DRAWING]\nFLIP_"
            "X=1\n");
}

// Proves on the way out that static objects were destroyed, as they are on a normal exit.
class ExitMarker {
 public:
  explicit ExitMarker(std::string path) : path_(std::move(path)) {}
  // Writes the marker on destruction. Only an exit that runs static destructors leaves "destroyed"
  // in the file.
  ~ExitMarker() { std::ofstream(path_) << "destroyed"; }

 private:
  std::string path_;
};

class FileEffects final : public SettingsKeyEffects {
 public:
  using SettingsKeyEffects::SettingsKeyEffects;
  bool deviceOpen() override { return false; }
  void writeRegister(uint8_t, uint8_t) override {}
};

// Runs the keys with the real exit in a child process.
void RunKeysAndExit(const std::string& settingsPath, const std::string& markerPath,
                    const std::vector<KeyEvent>& keys) {
  // A function-local static is built on the first call, inside the death test's child, and
  // destroyed only at that process's exit. So the marker shows the shortcut ended through a normal
  // exit.
  static ExitMarker marker(markerPath);
  FileEffects effects(settingsPath);
  KeyHandler handler(effects);
  for (const KeyEvent& key : keys) handler.HandleKey(key);
}

struct ExitCase {
  const char* name;
  std::vector<KeyEvent> keys;
  const char* before;
  const char* after;
};

// X leaves the file unchanged. P sets DEMOMODE=1 in place and keeps the other sections. T then 5
// appends IC=5 to [GENERAL].
const ExitCase kExitCases[] = {
    {.name = "X",
     .keys = {L('X')},
     .before = "[GENERAL]\nDEMOMODE=0\n",
     .after = "[GENERAL]\nDEMOMODE=0\n"},
    {.name = "P",
     .keys = {L('p')},
     .before = "[GENERAL]\nDEMOMODE=0\n[DEBUG]\nSET_REPORT_XY=0\nDISPLAY_REPORT_XY=0\n",
     .after = "[GENERAL]\nDEMOMODE=1\n[DEBUG]\nSET_REPORT_XY=0\nDISPLAY_REPORT_XY=0\n"},
    {.name = "T then 5",
     .keys = {L('t'), D('5')},
     .before = "[GENERAL]\nVID=10147\n",
     .after = "[GENERAL]\nVID=10147\nIC=5\n"},
};

TEST(KeyHandlerDeathTest, ShortcutsEndTheProcessWithCode1) {
  for (const ExitCase& c : kExitCases) {
    TempDir dir;
    const std::string settings = SettingsPath(dir.path().string());
    const std::string marker = dir.File("marker");
    WriteText(settings, c.before);
    // Flushes pending stdio output before the death test starts its child, so the child's exit
    // does not write the parent's buffered output a second time.
    std::fflush(nullptr);
    // The empty pattern accepts any stderr. Only the exit code is checked here.
    EXPECT_EXIT(RunKeysAndExit(settings, marker, c.keys), testing::ExitedWithCode(1), "") << c.name;
    EXPECT_EQ(ReadText(marker), "destroyed") << c.name;
    // Read in the parent after the child exited, so it shows the settings write reached the file
    // before the exit.
    EXPECT_EQ(ReadText(settings), c.after) << c.name;
  }
}

}  // namespace
}  // namespace touch
