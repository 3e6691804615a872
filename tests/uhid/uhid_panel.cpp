// The simulated panel as a kernel touchscreen that stays up, for scripts/vm-x-guest: a uhid
// multitouch digitizer that hid-multitouch binds. Once its event node exists the node is
// written to the --ready file; then each line on stdin is a command, answered by one line on
// stdout once its reports are in the kernel:
//   centre      one finger down at the panel's centre, then up
//   touch X Y   the same at X Y in the panel's units
// End of input destroys the device.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

#include "device/sim/sim_digitizer.h"
#include "uhid_digitizer.h"

namespace {

int Usage() {
  std::cerr << "usage: uhid_panel --ready FILE   (commands on stdin: centre | touch X Y)\n";
  return 2;
}

bool Tap(touch::test::UhidDigitizer& panel, int x, int y) {
  if (x < 0 || y < 0 || x > touch::sim::kDigitizerMaxX || y > touch::sim::kDigitizerMaxY)
    return false;
  touch::sim::Contact contact{
      .id = 1, .down = true, .x = static_cast<uint16_t>(x), .y = static_cast<uint16_t>(y)};
  if (!panel.Touch({contact})) return false;
  contact.down = false;
  return panel.Touch({contact});
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3 || std::string(argv[1]) != "--ready") return Usage();
  const std::filesystem::path ready = argv[2];
  std::string why;
  auto panel = touch::test::UhidDigitizer::Open(&why);
  if (!panel || !panel->Create(0x1FC9, 0x0003, &why) || !panel->WaitForEventNode(&why)) {
    std::cerr << "uhid_panel: " << why << "\n";
    return 1;
  }
  // Written whole, then renamed: a reader never sees half a name.
  const std::filesystem::path partial = ready.string() + ".part";
  {
    std::ofstream out(partial);
    out << panel->eventNode() << "\n";
    if (!out.flush()) {
      std::cerr << "uhid_panel: cannot write " << partial << "\n";
      return 1;
    }
  }
  std::filesystem::rename(partial, ready);

  for (std::string line; std::getline(std::cin, line);) {
    std::istringstream words(line);
    std::string command;
    words >> command;
    int x = (touch::sim::kDigitizerMaxX + 1) / 2;
    int y = (touch::sim::kDigitizerMaxY + 1) / 2;
    const bool known = command == "centre" || (command == "touch" && (words >> x >> y));
    if (!known) {
      std::cout << "error: unknown command: " << line << std::endl;
      continue;
    }
    const bool ok = Tap(*panel, x, y);
    std::cout << (ok ? "touched " : "error: the kernel refused the reports for ") << x << " " << y
              << std::endl;
  }
  return 0;
}
