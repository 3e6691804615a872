// Where a Wayland compositor delivers the panel's touches, for scripts/vm-wayland-guest: a
// full-screen window on each output. Once there are COUNT outputs and every window is shown
// at its output's full size it prints "output NAME W H X Y" for each output (its place in the
// compositor's layout) and "ready"; then "touch NAME X Y" for each finger put down, in pixels
// from the top-left corner of the window on output NAME. It runs until it is ended. Each window
// has the application id "touch-probe-NAME", by which a compositor that places windows by
// their id (weston's kiosk shell) puts it on its output.
// Usage: wl_touch_probe COUNT   (QT_QPA_PLATFORM=wayland)
#include <QGuiApplication>
#include <QPainter>
#include <QRasterWindow>
#include <QScreen>
#include <QTouchEvent>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>

namespace {

class OutputWindow : public QRasterWindow {
 public:
  OutputWindow(QScreen* screen, std::function<void()> changed) : changed_(std::move(changed)) {
    setScreen(screen);
    setGeometry(screen->geometry());
    showFullScreen();
  }

  // Shown at its output's full size.
  [[nodiscard]] bool Covers() const {
    return isExposed() && screen() != nullptr && size() == screen()->geometry().size();
  }

 protected:
  void paintEvent(QPaintEvent* /*event*/) override {
    QPainter(this).fillRect(QRect(QPoint(), size()), Qt::white);
  }
  void exposeEvent(QExposeEvent* event) override {
    QRasterWindow::exposeEvent(event);
    changed_();
  }
  void resizeEvent(QResizeEvent* event) override {
    QRasterWindow::resizeEvent(event);
    changed_();
  }
  void touchEvent(QTouchEvent* event) override {
    for (const QEventPoint& point : event->points()) {
      if (point.state() != QEventPoint::Pressed) continue;
      std::printf("touch %s %.2f %.2f\n", qPrintable(screen()->name()), point.position().x(),
                  point.position().y());
      std::fflush(stdout);
    }
    event->accept();
  }

 private:
  std::function<void()> changed_;
};

class Probe {
 public:
  explicit Probe(int count) : count_(count) {
    for (QScreen* screen : QGuiApplication::screens()) Add(screen);
    QObject::connect(qApp, &QGuiApplication::screenAdded, [this](QScreen* s) { Add(s); });
  }

 private:
  void Add(QScreen* screen) {
    // Read when the window is shown, which its constructor does.
    QGuiApplication::setDesktopFileName(QStringLiteral("touch-probe-") + screen->name());
    windows_[screen->name().toStdString()] =
        std::make_unique<OutputWindow>(screen, [this] { Check(); });
  }

  void Check() {
    if (ready_ || static_cast<int>(windows_.size()) < count_) return;
    for (const auto& [name, window] : windows_) {
      if (!window->Covers()) return;
    }
    for (const auto& [name, window] : windows_) {
      const QRect place = window->screen()->geometry();
      std::printf("output %s %d %d %d %d\n", name.c_str(), place.width(), place.height(), place.x(),
                  place.y());
    }
    std::printf("ready\n");
    std::fflush(stdout);
    ready_ = true;
  }

  int count_;
  bool ready_ = false;
  std::map<std::string, std::unique_ptr<OutputWindow>> windows_;
};

}  // namespace

int main(int argc, char** argv) {
  QGuiApplication app(argc, argv);
  const int count = argc == 2 ? std::atoi(argv[1]) : 0;
  if (count < 1) {
    std::fprintf(stderr, "usage: wl_touch_probe COUNT   (the number of outputs to wait for)\n");
    return 2;
  }
  const Probe probe(count);
  return QGuiApplication::exec();
}
