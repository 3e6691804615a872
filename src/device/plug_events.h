// Word that HID devices came or went, for a program that waits in an event loop: a
// descriptor that turns readable when something happened, and a call that takes it. Nothing
// here lists or opens a device.
#pragma once

#include <memory>
#include <string>

struct udev;
struct udev_monitor;

namespace touch {

class PlugEvents {
 public:
  virtual ~PlugEvents() = default;

  // Readable while events wait to be taken; -1 when none will ever come.
  [[nodiscard]] virtual int Descriptor() const = 0;
  // Takes every waiting event without blocking; how many there were.
  [[nodiscard]] virtual int Take() = 0;
};

// hidraw nodes added and removed, as udev announces them once its rules have run (so the
// node's owner and mode are final by then).
class UdevHidrawEvents final : public PlugEvents {
 public:
  // nullptr, with the reason in *error, when udev's monitor cannot be opened.
  [[nodiscard]] static std::unique_ptr<UdevHidrawEvents> Open(std::string* error);
  ~UdevHidrawEvents() override;
  UdevHidrawEvents(const UdevHidrawEvents&) = delete;
  UdevHidrawEvents& operator=(const UdevHidrawEvents&) = delete;

  [[nodiscard]] int Descriptor() const override;
  [[nodiscard]] int Take() override;

 private:
  UdevHidrawEvents(udev* context, udev_monitor* monitor) : udev_(context), monitor_(monitor) {}

  udev* udev_;
  udev_monitor* monitor_;
};

}  // namespace touch
