// Follows HID devices coming and going for the window: waits on the plug events' descriptor
// in the event loop (no timer, so an idle window sleeps) and calls back once per batch.
#pragma once

#include <QObject>
#include <functional>

class QSocketNotifier;

namespace touch {

class PlugEvents;

class PlugWatcher final : public QObject {
  Q_OBJECT

 public:
  // changed runs after the waiting events were taken, whatever they were. The events must
  // outlive the watcher.
  PlugWatcher(PlugEvents& events, std::function<void()> changed, QObject* parent);

 private:
  void Activated();

  PlugEvents& events_;
  std::function<void()> changed_;
  QSocketNotifier* notifier_ = nullptr;
};

}  // namespace touch
