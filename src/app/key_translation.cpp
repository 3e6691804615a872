#include "app/key_translation.h"

namespace touch {

KeyEvent TranslateKey(int qtKey, Qt::KeyboardModifiers modifiers) {
  if (modifiers.testFlag(Qt::KeypadModifier)) return KeyEvent::Other();
  // Ctrl+X, Alt+L and the like are commands and mnemonics, not the letter: they must never
  // end the program or flip a switch by accident. Shift only picks the case.
  if (modifiers & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))
    return KeyEvent::Other();
  if (qtKey >= Qt::Key_A && qtKey <= Qt::Key_Z) {
    return KeyEvent::Letter(static_cast<char>('A' + (qtKey - Qt::Key_A)));
  }
  if (qtKey >= Qt::Key_0 && qtKey <= Qt::Key_9) {
    return KeyEvent::MainDigit(static_cast<char>('0' + (qtKey - Qt::Key_0)));
  }
  return KeyEvent::Other();
}

}  // namespace touch
