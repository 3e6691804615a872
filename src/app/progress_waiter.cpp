#include "app/progress_waiter.h"

#include <QCloseEvent>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QKeyEvent>
#include <QProgressDialog>
#include <QTimer>
#include <algorithm>
#include <thread>

namespace touch {
namespace {

// A progress dialog the user cannot dismiss, for a pause the controller needs (stopping it
// early is never safe): no cancel button, no title bar whose close button window managers
// show whatever the hints say, and Escape does nothing. The pause ends when its time is up.
class PauseDialog final : public QProgressDialog {
 public:
  explicit PauseDialog(QWidget* parent) : QProgressDialog(parent) {
    setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
    setFrameless();
    setCancelButton(nullptr);
    setAutoClose(false);
    setAutoReset(false);
    setMinimumDuration(0);
    setWindowModality(Qt::ApplicationModal);
  }

  void reject() override {}

 private:
  // Without the window manager's frame the dialog draws its own edge.
  void setFrameless() {
    setObjectName("PauseDialog");
    setStyleSheet("QProgressDialog#PauseDialog { border: 1px solid palette(dark); }");
  }

 protected:
  void closeEvent(QCloseEvent* event) override { event->ignore(); }
};

constexpr int kTickMs = 50;

void Title(QProgressDialog& dialog, const QWidget* window, std::string_view what) {
  dialog.setWindowTitle(window != nullptr ? window->windowTitle() : QString());
  dialog.setLabelText(QString::fromUtf8(what.data(), static_cast<qsizetype>(what.size())));
}

}  // namespace

void ProgressWaiter::Wait(std::chrono::milliseconds duration, std::string_view what) {
  const int total = static_cast<int>(std::max<std::chrono::milliseconds::rep>(duration.count(), 0));
  PauseDialog dialog(window_);
  Title(dialog, window_, what);
  dialog.setLabelText(dialog.labelText() + QString(" (%1 s)").arg(total / 1000.0, 0, 'f', 1));
  dialog.setRange(0, std::max(total, 1));
  dialog.setValue(0);
  dialog.show();

  QEventLoop loop;
  QElapsedTimer elapsed;
  elapsed.start();
  QTimer tick;
  tick.setInterval(kTickMs);
  QObject::connect(&tick, &QTimer::timeout, &loop, [&] {
    const qint64 done = elapsed.elapsed();
    dialog.setValue(static_cast<int>(std::min<qint64>(done, total)));
    if (done >= total) loop.quit();
  });
  tick.start();
  if (total > 0) loop.exec(QEventLoop::AllEvents);
  dialog.hide();
}

void WaitWhile(QWidget* window, std::string_view what, const std::function<void()>& work) {
  PauseDialog dialog(window);
  Title(dialog, window, what);
  dialog.setRange(0, 0);  // how long is not known
  dialog.show();          // modal: while it shows, the window takes no input
  QEventLoop loop;
  // The queued quit reaches the loop even when the work ends before the loop starts.
  std::thread worker([&work, &loop] {
    work();
    QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
  });
  loop.exec(QEventLoop::AllEvents);
  worker.join();
  dialog.hide();
}

}  // namespace touch
