// Every pause an operation makes (2 s after Set, 5 s in Apply, the firmware update's waits)
// is shown in a small modal progress dialog: the window keeps repainting, input to it is
// blocked, and the pause keeps its full length (there is nothing to cancel: the controller
// needs the time).
#pragma once

#include <QPointer>
#include <QWidget>
#include <functional>
#include <string_view>

#include "device/waiter.h"

namespace touch {

class ProgressWaiter final : public Waiter {
 public:
  explicit ProgressWaiter(QWidget* window) : window_(window) {}

  void Wait(std::chrono::milliseconds duration, std::string_view what) override;

 private:
  QPointer<QWidget> window_;
};

// Runs work on a thread of its own and returns when it is done, while the window keeps drawing
// itself and takes no input: the same dialog, without an end, says what is awaited (a program
// such as pkexec, whose question may stay up for as long as the user reads it).
void WaitWhile(QWidget* window, std::string_view what, const std::function<void()>& work);

}  // namespace touch
