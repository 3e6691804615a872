// touch-utility-x11-map DEVICE-NAME OUTPUT [DISPLAY]: maps the panel's XInput2 devices called
// DEVICE-NAME onto OUTPUT on the X display (default $DISPLAY) and answers in one JSON line on
// stdout (desktop/x11_map_helper.h). touchctl runs it, so that touchctl itself links no X
// library; it ships with the window.
#include <iostream>
#include <string>

#include "desktop/x11_map_helper.h"
#include "desktop/x11_panel_mapping.h"

int main(int argc, char** argv) {
  if (argc < 3 || argc > 4) {
    std::cerr << "usage: " << touch::kX11HelperName << " DEVICE-NAME OUTPUT [DISPLAY]\n";
    return 2;
  }
  const touch::Result<touch::PanelMapping> mapped =
      touch::MapOnX11(argv[1], argv[2], argc == 4 ? argv[3] : "");
  std::cout << touch::X11HelperReply(mapped) << '\n';
  return mapped ? 0 : 1;
}
