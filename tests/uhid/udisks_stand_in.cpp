// udisks_stand_in: the part of udisks2 that touchctl's update uses, for the virtual machine of
// scripts/vm-test, where no udisks2 runs: org.freedesktop.UDisks2 on the bus that
// DBUS_SYSTEM_BUS_ADDRESS names, answering Filesystem.Mount on block_devices/NAME by mounting
// /dev/NAME (vfat) under /run/media/root and returning the mount point, as udisks2 does. Each
// call is logged on stdout, so the test can tell that touchctl mounted the disk itself.
//
// Usage: DBUS_SYSTEM_BUS_ADDRESS=... udisks_stand_in --ready FILE
//   FILE is written once the name is owned. SIGTERM or SIGINT end it.
#include <sys/mount.h>
#include <systemd/sd-bus.h>

#include <cctype>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

namespace {

namespace fs = std::filesystem;

constexpr const char* kPrefix = "/org/freedesktop/UDisks2/block_devices";
volatile std::sig_atomic_t stopping = 0;
void Stop(int) { stopping = 1; }

// The object's last element back to the kernel's name: udisks2 writes every byte outside
// [A-Za-z0-9_] as _xx.
std::string KernelName(std::string_view object) {
  std::string name;
  for (size_t i = 0; i < object.size(); ++i) {
    if (object[i] == '_' && i + 2 < object.size() && std::isxdigit(object[i + 1]) != 0 &&
        std::isxdigit(object[i + 2]) != 0) {
      name += static_cast<char>(std::stoi(std::string(object.substr(i + 1, 2)), nullptr, 16));
      i += 2;
    } else {
      name += object[i];
    }
  }
  return name;
}

int Mount(sd_bus_message* call, void*, sd_bus_error* error) {
  if (const int r = sd_bus_message_skip(call, "a{sv}"); r < 0) return r;
  const std::string_view object = sd_bus_message_get_path(call);
  const std::string name = KernelName(object.substr(object.rfind('/') + 1));
  const std::string device = "/dev/" + name;
  if (name.empty() || name.find('/') != std::string::npos || !fs::exists(device)) {
    return sd_bus_error_setf(error, "org.freedesktop.UDisks2.Error.Failed", "No block device %s",
                             device.c_str());
  }
  const fs::path point = fs::path("/run/media/root") / name;
  std::error_code ec;
  fs::create_directories(point, ec);
  if (::mount(device.c_str(), point.c_str(), "vfat", MS_NOSUID | MS_NODEV, "") != 0) {
    const int saved = errno;
    std::printf("Mount %s failed: %s\n", device.c_str(), std::strerror(saved));
    std::fflush(stdout);
    return sd_bus_error_setf(error, "org.freedesktop.UDisks2.Error.Failed", "Error mounting %s: %s",
                             device.c_str(), std::strerror(saved));
  }
  std::printf("Mount %s at %s\n", device.c_str(), point.c_str());
  std::fflush(stdout);
  return sd_bus_reply_method_return(call, "s", point.c_str());
}

const sd_bus_vtable kFilesystem[] = {
    SD_BUS_VTABLE_START(0),
    SD_BUS_METHOD("Mount", "a{sv}", "s", Mount, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_VTABLE_END,
};

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3 || std::string_view(argv[1]) != "--ready") {
    std::fprintf(stderr, "usage: udisks_stand_in --ready FILE\n");
    return 2;
  }
  struct sigaction action {};
  action.sa_handler = Stop;  // no SA_RESTART: the wait returns
  sigaction(SIGTERM, &action, nullptr);
  sigaction(SIGINT, &action, nullptr);

  sd_bus* bus = nullptr;
  int r = sd_bus_open_system(&bus);
  if (r >= 0) {
    r = sd_bus_add_fallback_vtable(bus, nullptr, kPrefix, "org.freedesktop.UDisks2.Filesystem",
                                   kFilesystem, nullptr, nullptr);
  }
  if (r >= 0) r = sd_bus_request_name(bus, "org.freedesktop.UDisks2", 0);
  if (r < 0) {
    std::fprintf(stderr, "udisks_stand_in: %s\n", std::strerror(-r));
    sd_bus_unref(bus);
    return 1;
  }
  std::ofstream(argv[2]) << "ready\n";
  while (stopping == 0) {
    r = sd_bus_process(bus, nullptr);
    if (r < 0) break;
    if (r == 0) (void)sd_bus_wait(bus, UINT64_MAX);
  }
  sd_bus_flush_close_unref(bus);
  return r < 0 ? 1 : 0;
}
