// touch-utility's command line: the simulator options touchctl has, --trace and --version.
#pragma once

#include <QString>
#include <QStringList>
#include <memory>
#include <optional>
#include <string>

#include "device/hid_transport.h"

namespace touch {

class BootDiskFinder;

struct GuiOptions {
  std::optional<std::string> simFlash;    // --sim FLASH: the simulated controller's flash file
  std::optional<std::string> simDevices;  // --sim-devices LIST: VID:PID pairs ("" = none)
  bool trace = false;                     // every report to stderr
  std::optional<std::string> record;      // --record FILE: the session as a recording
  // Hidden, for automated runs: message boxes print their text on stderr instead of waiting
  // for a click, and --screenshot DIR writes the views' pictures to DIR and exits.
  bool printMessages = false;
  std::optional<std::string> screenshotDir;
  // --touch-test: only the touch test, full screen on --screen NAME (default: the primary
  // screen), its record to --report FILE, --contacts N the contacts it must see at once.
  bool touchTest = false;
  std::optional<std::string> screen;
  std::optional<std::string> report;
  int contacts = 1;
  // --station GOLDEN: only the station view, full screen, with --firmware IMAGE as the golden
  // firmware and --log FILE as its log.
  std::optional<std::string> station;
  std::optional<std::string> stationFirmware;
  std::string stationLog = "station.jsonl";
  bool version = false;
  bool help = false;
  QString helpText;
  QString error;  // one sentence when the command line cannot be used
};

// arguments[0] is the program. Never exits: the caller prints and decides.
[[nodiscard]] GuiOptions ParseCommandLine(const QStringList& arguments);

// The simulated controller when a simulator option was given, else real devices through
// hidapi. nullptr with *error set when the simulator options cannot be used.
[[nodiscard]] std::unique_ptr<HidTransport> MakeTransport(const GuiOptions& options,
                                                          QString* error);

// With the simulator, its boot loader's disk (a directory beside the flash file) stands in
// for the mounted volumes, so the whole firmware update runs without hardware. nullptr for
// real devices: the window then lists the machine's volumes.
[[nodiscard]] std::unique_ptr<BootDiskFinder> MakeBootDisks(const GuiOptions& options,
                                                            HidTransport& transport);

}  // namespace touch
