/*
 * Turns each key into at most one action through effects_. After T, only a main-keyboard 3, 5, 6
 * or 7 writes that digit and exits, and any key ends the wait. Otherwise letters in either case
 * pick the action.
 */
#include "app/shell/key_handler.h"

#include <cstdlib>

namespace touch {
namespace {

char Upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

bool IsFamilyDigit(char c) { return c == '3' || c == '5' || c == '6' || c == '7'; }

// Controller register 0 takes one-byte mode commands.
constexpr uint8_t kModeRegister = 0x00;
constexpr uint8_t kModeK = 2;
constexpr uint8_t kModeZ = 4;

}  // namespace

void SettingsKeyEffects::exitProcess(int code) { std::exit(code); }

void KeyHandler::HandleKey(const KeyEvent& key) {
  if (keyPrefix_ == 1) {
    keyPrefix_ = 0;
    // Any other key after T is swallowed rather than handled as a shortcut.
    if (key.kind == KeyEvent::Kind::kMainDigit && IsFamilyDigit(key.ch)) {
      effects_.writeIc(key.ch);
      effects_.exitProcess(kExitCode);
    }
    return;
  }
  if (keyPrefix_ != 0) return;  // no key arms any other state; ignore everything if it happens
  if (key.kind != KeyEvent::Kind::kLetter) return;
  switch (Upper(key.ch)) {
    case 'H':
      // Any value other than 1 becomes 1 and 1 becomes 0; the settings file is rewritten on each
      // toggle.
      flags_.flipX = flags_.flipX == 1 ? 0 : 1;
      effects_.updateIni(flags_);
      break;
    case 'V':
      flags_.flipY = flags_.flipY == 1 ? 0 : 1;
      effects_.updateIni(flags_);
      break;
    case 'K':
      if (effects_.deviceOpen()) effects_.writeRegister(kModeRegister, kModeK);
      break;
    case 'Z':
      if (effects_.deviceOpen()) effects_.writeRegister(kModeRegister, kModeZ);
      break;
    case 'T':
      keyPrefix_ = 1;
      break;
    case 'X':
      effects_.exitProcess(kExitCode);
      break;
    case 'P':
      flags_.demoMode = 1;
      // Demo mode reaches the settings file before the process ends.
      effects_.updateIni(flags_);
      effects_.exitProcess(kExitCode);
      break;
    default:
      break;
  }
}

}  // namespace touch
