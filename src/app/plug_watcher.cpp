#include "app/plug_watcher.h"

#include <QSocketNotifier>

#include "device/plug_events.h"

namespace touch {

PlugWatcher::PlugWatcher(PlugEvents& events, std::function<void()> changed, QObject* parent)
    : QObject(parent), events_(events), changed_(std::move(changed)) {
  setObjectName("PlugWatcher");
  if (events_.Descriptor() < 0) return;
  notifier_ = new QSocketNotifier(events_.Descriptor(), QSocketNotifier::Read, this);
  connect(notifier_, &QSocketNotifier::activated, this, &PlugWatcher::Activated);
}

void PlugWatcher::Activated() {
  // One plug brings an event per node; taking them all at once makes one look of them.
  if (events_.Take() > 0) changed_();
}

}  // namespace touch
