// Every pause an operation makes (2 s after Set, 5 s in Apply, the firmware update's waits)
// is shown in a small modal progress dialog: the window keeps repainting, input to it is
// blocked, and the pause keeps its full length (there is nothing to cancel: the controller
// needs the time).
#pragma once

#include <QPointer>
#include <QWidget>

#include "device/waiter.h"

namespace touch {

class ProgressWaiter final : public Waiter {
 public:
  explicit ProgressWaiter(QWidget* window) : window_(window) {}

  void Wait(std::chrono::milliseconds duration, std::string_view what) override;

 private:
  QPointer<QWidget> window_;
};

}  // namespace touch
