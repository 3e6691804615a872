// Text colours that stay readable on whatever background the desktop's palette gives: the
// contrast ratio of two colours and the shade of a hue that reaches a wanted ratio.
#pragma once

#include <QColor>

class QWidget;

namespace touch {

// The ratio of the lighter colour's relative luminance to the darker one's, each plus 0.05:
// 1 for equal colours, 21 for black on white.
[[nodiscard]] double ContrastRatio(const QColor& first, const QColor& second);

// Ordinary text needs this much to be read comfortably.
inline constexpr double kReadableContrast = 4.5;

// hue itself when it already reaches minimum against background; otherwise hue mixed with
// as little white (on a dark background) or black (on a light one) as reaches it.
[[nodiscard]] QColor ReadableShade(const QColor& hue, const QColor& background,
                                   double minimum = kReadableContrast);

// The colour actually behind widget's text: what its parents paint there (the window's
// colour, a tab page's pane, a panel), rendered without the widget itself, by the style in
// use; the colour most of that area has.
[[nodiscard]] QColor BackgroundBehind(const QWidget& widget);

}  // namespace touch
