/*
 * Maps the panel onto one X11 output in four steps, each returning the first error it meets: read
 * the screen layout, find the named output, derive its matrix from the screen size, then set that
 * matrix on every device with the panel's name.
 */
#include "desktop/x11_panel_mapping.h"

#include "desktop/touch_mapping.h"
#include "desktop/x11_mapping.h"

namespace touch {

Result<PanelMapping> MapOnX11(const std::string& deviceName, const std::string& output,
                              const std::string& display) {
  const Result<X11Layout> layout = ReadX11Layout(display);
  if (!layout) return layout.error();
  const Result<OutputGeometry> found = FindOutput(*layout, output);
  if (!found) return found.error();
  const Result<Matrix3> matrix = OutputMatrix(layout->screenWidth, layout->screenHeight, *found);
  if (!matrix) return matrix.error();
  const Result<int> set = SetX11Matrix(display, deviceName, *matrix);
  if (!set) return set.error();
  PanelMapping mapping;
  mapping.output = *found;
  mapping.matrix = *matrix;
  mapping.devicesSet = *set;
  return mapping;
}

}  // namespace touch
