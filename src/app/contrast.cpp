#include "app/contrast.h"

#include <QHash>
#include <QImage>
#include <QWidget>
#include <algorithm>
#include <cmath>
#include <vector>

namespace touch {
namespace {

double Linear(double channel) {
  return channel <= 0.03928 ? channel / 12.92 : std::pow((channel + 0.055) / 1.055, 2.4);
}

double Luminance(const QColor& colour) {
  return 0.2126 * Linear(colour.redF()) + 0.7152 * Linear(colour.greenF()) +
         0.0722 * Linear(colour.blueF());
}

QColor Mix(const QColor& from, const QColor& to, double share) {
  const auto channel = [share](int a, int b) {
    return static_cast<int>(std::lround(a + (b - a) * share));
  };
  return QColor(channel(from.red(), to.red()), channel(from.green(), to.green()),
                channel(from.blue(), to.blue()));
}

}  // namespace

double ContrastRatio(const QColor& first, const QColor& second) {
  const double a = Luminance(first) + 0.05;
  const double b = Luminance(second) + 0.05;
  return std::max(a, b) / std::min(a, b);
}

QColor ReadableShade(const QColor& hue, const QColor& background, double minimum) {
  if (ContrastRatio(hue, background) >= minimum) return hue;
  // Away from the background: lighter on a dark one, darker on a light one. The side with
  // more room is the one that can reach the ratio.
  const bool darkBackground =
      ContrastRatio(Qt::white, background) >= ContrastRatio(Qt::black, background);
  const QColor target = darkBackground ? QColor(Qt::white) : QColor(Qt::black);
  constexpr int kSteps = 100;
  for (int step = 1; step <= kSteps; ++step) {
    const QColor shade = Mix(hue, target, static_cast<double>(step) / kSteps);
    if (ContrastRatio(shade, background) >= minimum) return shade;
  }
  return target;
}

QColor BackgroundBehind(const QWidget& widget) {
  const QSize size = widget.size().expandedTo(QSize(1, 1));
  std::vector<QWidget*> parents;  // from the widget's parent up to its window
  for (QWidget* up = widget.parentWidget(); up != nullptr; up = up->parentWidget()) {
    parents.push_back(up);
    if (up->isWindow()) break;
  }
  QImage image(size, QImage::Format_RGB32);
  image.fill(parents.empty() ? widget.palette().color(QPalette::Window)
                             : parents.back()->palette().color(QPalette::Window));
  // Each parent paints itself alone (its own background and frame, no children) over what
  // is under it, outermost first, as the window is drawn.
  for (auto it = parents.rbegin(); it != parents.rend(); ++it) {
    QWidget* parent = *it;
    const QPoint at = widget.mapTo(parent, QPoint(0, 0));
    parent->render(&image, QPoint(0, 0), QRegion(QRect(at, size)), QWidget::RenderFlags());
  }
  QHash<QRgb, int> counts;
  QRgb most = image.pixel(0, 0);
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) {
      const QRgb pixel = image.pixel(x, y);
      if (++counts[pixel] > counts[most]) most = pixel;
    }
  }
  return QColor::fromRgb(most);
}

}  // namespace touch
