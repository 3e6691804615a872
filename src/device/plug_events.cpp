#include "device/plug_events.h"

#include <libudev.h>

#include <cerrno>
#include <cstring>

namespace touch {

std::unique_ptr<UdevHidrawEvents> UdevHidrawEvents::Open(std::string* error) {
  udev* context = udev_new();
  if (context == nullptr) {
    if (error != nullptr) *error = std::string("udev: ") + std::strerror(errno);
    return nullptr;
  }
  // "udev", not "kernel": the event comes after the rules gave the node its permissions.
  udev_monitor* monitor = udev_monitor_new_from_netlink(context, "udev");
  if (monitor == nullptr ||
      udev_monitor_filter_add_match_subsystem_devtype(monitor, "hidraw", nullptr) < 0 ||
      udev_monitor_enable_receiving(monitor) < 0) {
    if (error != nullptr) *error = std::string("udev monitor: ") + std::strerror(errno);
    if (monitor != nullptr) udev_monitor_unref(monitor);
    udev_unref(context);
    return nullptr;
  }
  return std::unique_ptr<UdevHidrawEvents>(new UdevHidrawEvents(context, monitor));
}

UdevHidrawEvents::~UdevHidrawEvents() {
  udev_monitor_unref(monitor_);
  udev_unref(udev_);
}

int UdevHidrawEvents::Descriptor() const { return udev_monitor_get_fd(monitor_); }

int UdevHidrawEvents::Take() {
  // The monitor's socket does not block: receiving stops at the first empty read.
  int count = 0;
  while (udev_device* device = udev_monitor_receive_device(monitor_)) {
    ++count;
    udev_device_unref(device);
  }
  return count;
}

}  // namespace touch
