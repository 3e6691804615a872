// Released keys as the shortcut logic sees them.
#pragma once

#include <QKeyEvent>

#include "app/shell/key_handler.h"

namespace touch {

// Letters (whichever case), digits of the main keyboard, or "other": keypad keys (even the
// digits), function keys, keys held with Ctrl, Alt or Meta and everything else never act.
[[nodiscard]] KeyEvent TranslateKey(int qtKey, Qt::KeyboardModifiers modifiers);
[[nodiscard]] inline KeyEvent TranslateKey(const QKeyEvent& event) {
  return TranslateKey(event.key(), event.modifiers());
}

}  // namespace touch
