// uhid_bridge: the simulated controller as a kernel HID device that stays up, for trying the
// real programs end to end through /dev/hidraw (scripts/vm-touchctl runs it in the virtual
// machine). It plays the whole bridge: answers SET_REPORT and GET_REPORT as the bridge does,
// counts how every report arrived, and when the controller is sent to its boot loader it
// leaves the bus, shows a vfat disk labelled "CRP DISABLD" mounted at --disk, takes the image
// copied there as test.bin into its flash and comes back as a HID device.
//
// Usage: uhid_bridge --flash FILE --disk DIR --ready FILE [--transfer control|interrupt]
//   --ready gets the hidraw node once the device is up. SIGTERM or SIGINT end it; it then
//   prints the counts and exits 1 when a report travelled the way the transfer forbids
//   (control: any UHID_OUTPUT; interrupt: any SET_REPORT of an output report).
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
#include "uhid_device.h"

namespace {

using touch::sim::SimulatedController;
using touch::test::UhidDevice;
namespace fs = std::filesystem;

std::atomic<bool> stopping{false};

void Stop(int) { stopping = true; }

struct Options {
  std::string flash;
  std::string disk;
  std::string ready;
  std::string transfer = "control";
};

bool Shell(const std::string& command) { return std::system(command.c_str()) == 0; }

std::string Quote(const std::string& s) { return "'" + s + "'"; }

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
  std::ofstream(ready + ".tmp") << device->node() << '\n';
  fs::rename(ready + ".tmp", ready);
  Log("HID device up at " + device->node());
  return true;
}

// The boot loader's disk: a small vfat image on a loop device, mounted where the programs
// look for volumes (the mount table), holding the running firmware as firmware.bin.
bool ShowDisk(SimulatedController& sim, const Options& options) {
  const std::string image = options.disk + ".img";
  fs::create_directories(options.disk);
  if (!Shell("truncate -s 2M " + Quote(image) + " && mkfs.vfat -n 'CRP DISABLD' " + Quote(image) +
             " >/dev/null && mount -o loop " + Quote(image) + " " + Quote(options.disk))) {
    Log("cannot make and mount the boot-loader disk");
    return false;
  }
  std::ofstream(options.disk + "/firmware.bin", std::ios::binary)
      .write(reinterpret_cast<const char*>(sim.flash().data()),
             static_cast<std::streamsize>(sim.flash().size()));
  Shell("sync");
  Log("boot-loader disk mounted at " + options.disk);
  return true;
}

// test.bin, once the copy is complete (the whole image, written and closed), else empty.
std::vector<uint8_t> CopiedImage(const Options& options) {
  const fs::path target = fs::path(options.disk) / "test.bin";
  std::error_code ec;
  const auto size = fs::file_size(target, ec);
  if (ec || size != touch::sim::kFlashSize) return {};
  // The copy ends with fsync and close; a writer still holding it open shows in /proc.
  const fs::path canonical = fs::canonical(target, ec);
  for (const auto& process : fs::directory_iterator("/proc", ec)) {
    for (const auto& fd : fs::directory_iterator(process.path() / "fd", ec)) {
      if (fs::read_symlink(fd.path(), ec) == canonical) return {};
    }
  }
  std::ifstream in(target, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

void HideDisk(const Options& options) {
  if (!Shell("umount " + Quote(options.disk))) Shell("umount -l " + Quote(options.disk));
  fs::remove(options.disk + ".img");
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
    else if (key == "--transfer")
      options.transfer = value;
  }
  if (options.flash.empty() || options.disk.empty() || options.ready.empty() ||
      (options.transfer != "control" && options.transfer != "interrupt")) {
    std::cerr << "usage: uhid_bridge --flash FILE --disk DIR --ready FILE "
                 "[--transfer control|interrupt]\n";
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
    if (!ShowDisk(sim, options)) return 1;
    std::vector<uint8_t> image;
    while (!stopping && (image = CopiedImage(options)).empty()) {
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    if (stopping) {
      HideDisk(options);
      break;
    }
    HideDisk(options);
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
  const bool control = options.transfer == "control";
  if (control && total.output > 0) {
    Log("output reports arrived on the interrupt path although the transfer is control");
    ok = false;
  }
  if (!control && total.setReportOutput > 0) {
    Log("output reports arrived as SET_REPORT although the transfer is interrupt");
    ok = false;
  }
  if (refused > 0) ok = false;
  return ok ? 0 : 1;
}
