#include "app/key_translation.h"

#include <optional>

namespace touch {
namespace {

struct PlatformKey {
  bool known = false;         // the platform said which key it was
  std::optional<char> digit;  // the digit printed on it, for the main keyboard's top row
};

PlatformKey FromKeyCode(quint32 scanCode, quint32 virtualKey) {
#if defined(Q_OS_WIN)
  (void)scanCode;
  if (virtualKey == 0) return {};
  if (virtualKey >= '0' && virtualKey <= '9') return {true, static_cast<char>(virtualKey)};
  return {true, std::nullopt};
#elif defined(Q_OS_UNIX) && !defined(Q_OS_MACOS)
  (void)virtualKey;
  if (scanCode == 0) return {};
  // xkb keycodes are evdev codes + 8: KEY_1..KEY_9, KEY_0 are 2..11.
  constexpr quint32 kFirst = 2 + 8;
  if (scanCode >= kFirst && scanCode < kFirst + 10) return {true, "1234567890"[scanCode - kFirst]};
  return {true, std::nullopt};
#else
  (void)scanCode;
  (void)virtualKey;
  return {};
#endif
}

}  // namespace

KeyEvent TranslateKey(int qtKey, Qt::KeyboardModifiers modifiers, quint32 scanCode,
                      quint32 virtualKey) {
  if (modifiers.testFlag(Qt::KeypadModifier)) return KeyEvent::Other();
  // Ctrl+X, Alt+L and the like are commands and mnemonics, not the letter: they must never
  // end the program or flip a switch by accident. Shift only picks the case.
  if (modifiers & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))
    return KeyEvent::Other();
  const PlatformKey platform = FromKeyCode(scanCode, virtualKey);
  if (platform.digit) return KeyEvent::MainDigit(*platform.digit);
  if (qtKey >= Qt::Key_A && qtKey <= Qt::Key_Z) {
    return KeyEvent::Letter(static_cast<char>('A' + (qtKey - Qt::Key_A)));
  }
  // Without the platform's key code (offscreen, synthetic events), Qt's key is all there is.
  if (!platform.known && qtKey >= Qt::Key_0 && qtKey <= Qt::Key_9) {
    return KeyEvent::MainDigit(static_cast<char>('0' + (qtKey - Qt::Key_0)));
  }
  return KeyEvent::Other();
}

}  // namespace touch
