// The mouse wheel over a slider scrolls the page when the page scrolls: a user scrolling down a
// window too small for its controls should not move a setting on the way. A slider with the
// keyboard focus still takes the wheel, as does every slider on a page that does not scroll.
#pragma once

#include <QObject>

class QSlider;

namespace touch {

class SliderWheel final : public QObject {
  Q_OBJECT

 public:
  using QObject::QObject;
  void Watch(QSlider* slider);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
};

}  // namespace touch
