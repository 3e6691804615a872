// uhid_bridge: the simulated controller as a kernel HID device that stays up, for trying the
// real programs end to end through /dev/hidraw (scripts/vm-touchctl runs it in the virtual
// machine). It plays the whole bridge: answers SET_REPORT and GET_REPORT as the bridge does,
// counts how every report arrived, and when the controller is sent to its boot loader it
// leaves the bus, shows a vfat disk labelled "CRP DISABLD" mounted at --disk, takes the image
// copied there as test.bin into its flash and comes back as a HID device.
//
// Usage: uhid_bridge --flash FILE --disk DIR --ready FILE [--expect interrupt|set-report]
//   --ready gets the hidraw node once the device is up. SIGTERM or SIGINT end it; it then
//   prints the counts and exits 1 when a report travelled another way than expected
//   (set-report: any UHID_OUTPUT; interrupt: any SET_REPORT of an output report).
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "device/sim/simulated_controller.h"
#include "loop_boot_disk.h"
#include "uhid_device.h"

namespace {

using touch::sim::SimulatedController;
using touch::test::CopiedImage;
using touch::test::HideLoopBootDisk;
using touch::test::ShowLoopBootDisk;
using touch::test::UhidDevice;
namespace fs = std::filesystem;

std::atomic<bool> stopping{false};

void Stop(int) { stopping = true; }

struct Options {
  std::string flash;
  std::string disk;
  std::string ready;
  std::string expect;
};

void Log(const std::string& line) { std::cerr << "uhid_bridge: " << line << std::endl; }

// The device on the bus; false with the reason logged when the kernel would not have it.
bool Attach(SimulatedController& sim, std::unique_ptr<UhidDevice>& device,
            const std::string& ready) {
  std::string why;
  device = UhidDevice::Open(&why);
  if (!device || !device->Create(sim, &why)) {
    Log("cannot create the HID device: " + why);
    return false;
  }
  // As a real controller, it resets on the entry report before answering it.
  device->LeaveOnBootLoaderEntry();
  std::ofstream(ready + ".tmp") << device->node() << '\n';
  fs::rename(ready + ".tmp", ready);
  Log("HID device up at " + device->node());
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string key = argv[i];
    const std::string value = argv[i + 1];
    if (key == "--flash")
      options.flash = value;
    else if (key == "--disk")
      options.disk = value;
    else if (key == "--ready")
      options.ready = value;
    else if (key == "--expect")
      options.expect = value;
  }
  if (options.flash.empty() || options.disk.empty() || options.ready.empty() ||
      (!options.expect.empty() && options.expect != "set-report" &&
       options.expect != "interrupt")) {
    std::cerr << "usage: uhid_bridge --flash FILE --disk DIR --ready FILE "
                 "[--expect interrupt|set-report]\n";
    return 2;
  }
  struct sigaction action {};
  action.sa_handler = Stop;
  sigaction(SIGTERM, &action, nullptr);
  sigaction(SIGINT, &action, nullptr);

  SimulatedController sim({touch::sim::SimDevice{}}, options.flash);
  sim.transcriptLimit = 0;
  std::unique_ptr<UhidDevice> device;
  if (!Attach(sim, device, options.ready)) return 1;

  UhidDevice::EventCounts total;
  int refused = 0;
  const auto collect = [&] {
    const UhidDevice::EventCounts counts = device->counts();
    total.output += counts.output;
    total.setReportOutput += counts.setReportOutput;
    total.getReportInput += counts.getReportInput;
    refused += device->refused();
  };
  bool ok = true;
  while (!stopping && ok) {
    bool inBootLoader = false;
    (void)device->WaitUntil([&](SimulatedController& s) {
      inBootLoader = s.inBootLoader;
      return true;  // only a look: a signal must not wait for the next report
    });
    if (!inBootLoader) {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
      continue;
    }

    Log("entered the boot loader: leaving the bus");
    collect();
    device.reset();
    if (std::string why; !ShowLoopBootDisk(sim, options.disk, &why)) {
      Log(why);
      return 1;
    }
    Log("boot-loader disk mounted at " + options.disk);
    std::vector<uint8_t> image;
    while (!stopping && (image = CopiedImage(options.disk)).empty()) {
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    if (stopping) {
      HideLoopBootDisk(options.disk);
      break;
    }
    HideLoopBootDisk(options.disk);
    // The boot loader takes the image as the simulator's own disk gives it; coming back on
    // the bus is the new uhid device below.
    sim.TakeImage(image, std::chrono::milliseconds(0));
    Log("test.bin applied: restarting into the new firmware");
    ok = Attach(sim, device, options.ready);
  }
  if (device) collect();

  std::printf(
      "uhid events: UHID_OUTPUT %d, UHID_SET_REPORT (Output) %d, "
      "UHID_GET_REPORT (Input) %d, refused %d\n",
      total.output, total.setReportOutput, total.getReportInput, refused);
  std::fflush(stdout);
  if (options.expect == "set-report" && total.output > 0) {
    Log("output reports arrived on the interrupt path although SET_REPORT was expected");
    ok = false;
  }
  if (options.expect == "interrupt" && total.setReportOutput > 0) {
    Log("output reports arrived as SET_REPORT although the interrupt path was expected");
    ok = false;
  }
  if (refused > 0) ok = false;
  return ok ? 0 : 1;
}
