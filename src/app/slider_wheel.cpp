/*
 * Sends mouse-wheel events from watched sliders to the nearest enclosing scroll area that can
 * actually scroll. Watch installs this object as the slider's event filter. eventFilter then
 * resends each wheel event to that area's viewport and swallows it, unless the slider has focus or
 * no such area exists.
 */
#include "app/slider_wheel.h"

#include <QCoreApplication>
#include <QEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QSlider>

namespace touch {
namespace {

// The nearest scroll area around widget whose content can move, if any.
QAbstractScrollArea* ScrollingAncestor(QWidget* widget) {
  for (QWidget* up = widget->parentWidget(); up != nullptr; up = up->parentWidget()) {
    auto* area = qobject_cast<QAbstractScrollArea*>(up);
    if (area == nullptr) continue;
    // An area with a zero range in both directions cannot scroll, so the search goes on outward.
    if (area->verticalScrollBar()->maximum() > area->verticalScrollBar()->minimum() ||
        area->horizontalScrollBar()->maximum() > area->horizontalScrollBar()->minimum()) {
      return area;
    }
  }
  return nullptr;
}

}  // namespace

void SliderWheel::Watch(QSlider* slider) { slider->installEventFilter(this); }

bool SliderWheel::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() != QEvent::Wheel) return false;
  auto* slider = qobject_cast<QSlider*>(watched);
  if (slider == nullptr || slider->hasFocus()) return false;
  QAbstractScrollArea* area = ScrollingAncestor(slider);
  if (area == nullptr) return false;
  QCoreApplication::sendEvent(area->viewport(), event);
  return true;
}

}  // namespace touch
