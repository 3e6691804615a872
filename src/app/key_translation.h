// Released keys as the shortcut logic sees them.
#pragma once

#include <QKeyEvent>

#include "app/shell/key_handler.h"

namespace touch {

// Letters (whichever case), digits of the main keyboard, or "other": keypad keys (even the
// digits), function keys, keys held with Ctrl, Alt or Meta and everything else never act.
// A digit is the key itself, whatever it types: Shift+5 on a US layout types '%' and the
// AZERTY top row types "&é\"'(" unshifted, so the digit keys are known by the platform's key
// code (scanCode: the X11/Wayland keycode; virtualKey: the Windows virtual key) when there is
// one, and by Qt's key otherwise.
[[nodiscard]] KeyEvent TranslateKey(int qtKey, Qt::KeyboardModifiers modifiers,
                                    quint32 scanCode = 0, quint32 virtualKey = 0);
[[nodiscard]] inline KeyEvent TranslateKey(const QKeyEvent& event) {
  return TranslateKey(event.key(), event.modifiers(), event.nativeScanCode(),
                      event.nativeVirtualKey());
}

}  // namespace touch
