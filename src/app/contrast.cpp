#include "app/contrast.h"

#include <algorithm>
#include <cmath>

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

}  // namespace touch
