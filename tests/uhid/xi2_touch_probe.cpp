// Where the X server puts a touch, for scripts/vm-x-guest. Waits until the server has a
// direct-touch device named NAME, selects touches on the root window, prints "ready", and
// prints "touch X Y" with the root coordinates of the first touch that device begins.
// Exit 0 with the touch, 1 when the display or the device is missing or nothing came in time.
#include <X11/Xlib.h>
#include <X11/extensions/XInput2.h>
#include <poll.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

// The id of the direct-touch slave device named name, or 0.
int FindTouchDevice(Display* display, const std::string& name) {
  int count = 0;
  XIDeviceInfo* devices = XIQueryDevice(display, XIAllDevices, &count);
  int found = 0;
  for (int i = 0; i < count && found == 0; ++i) {
    if (devices[i].use != XISlavePointer || name != devices[i].name) continue;
    for (int c = 0; c < devices[i].num_classes; ++c) {
      const auto* touch = reinterpret_cast<const XITouchClassInfo*>(devices[i].classes[c]);
      if (touch->type == XITouchClass && touch->mode == XIDirectTouch) found = devices[i].deviceid;
    }
  }
  XIFreeDeviceInfo(devices);
  return found;
}

// Waits for the next X event until deadline; false when none came.
bool NextEvent(Display* display, std::chrono::steady_clock::time_point deadline, XEvent* event) {
  while (XPending(display) == 0) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return false;
    pollfd waiting{.fd = ConnectionNumber(display), .events = POLLIN, .revents = 0};
    ::poll(&waiting, 1, static_cast<int>(left.count()));
  }
  XNextEvent(display, event);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2 && argc != 3) {
    std::fprintf(stderr, "usage: xi2_touch_probe NAME [SECONDS]\n");
    return 2;
  }
  const std::string name = argv[1];
  const auto deadline =
      std::chrono::steady_clock::now() + std::chrono::seconds(argc == 3 ? std::atoi(argv[2]) : 60);
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) {
    std::fprintf(stderr, "xi2_touch_probe: cannot open the display\n");
    return 1;
  }
  int opcode = 0;
  int firstEvent = 0;
  int firstError = 0;
  int major = 2;
  int minor = 2;
  if (!XQueryExtension(display, "XInputExtension", &opcode, &firstEvent, &firstError) ||
      XIQueryVersion(display, &major, &minor) != Success) {
    std::fprintf(stderr, "xi2_touch_probe: the server has no XInput 2.2\n");
    return 1;
  }
  const Window root = DefaultRootWindow(display);
  unsigned char bits[XIMaskLen(XI_LASTEVENT)] = {};
  XIEventMask mask{.deviceid = XIAllDevices, .mask_len = sizeof bits, .mask = bits};

  // The device: there already, or announced by a hierarchy change.
  XISetMask(bits, XI_HierarchyChanged);
  XISelectEvents(display, root, &mask, 1);
  XSync(display, False);
  int device = FindTouchDevice(display, name);
  XEvent event;
  while (device == 0) {
    if (!NextEvent(display, deadline, &event)) {
      std::fprintf(stderr, "xi2_touch_probe: the server has no touch device named \"%s\"\n",
                   name.c_str());
      return 1;
    }
    if (event.xcookie.type == GenericEvent && event.xcookie.extension == opcode)
      device = FindTouchDevice(display, name);
  }
  std::printf("device %d\n", device);

  // Touches on the root window go to the client that selected them there: this one.
  mask.deviceid = XIAllMasterDevices;
  std::fill(std::begin(bits), std::end(bits), 0);
  XISetMask(bits, XI_TouchBegin);
  XISetMask(bits, XI_TouchUpdate);
  XISetMask(bits, XI_TouchEnd);
  XISelectEvents(display, root, &mask, 1);
  XSync(display, False);
  std::printf("ready\n");
  std::fflush(stdout);

  while (NextEvent(display, deadline, &event)) {
    XGenericEventCookie* cookie = &event.xcookie;
    if (cookie->type != GenericEvent || cookie->extension != opcode ||
        !XGetEventData(display, cookie))
      continue;
    if (cookie->evtype == XI_TouchBegin) {
      const auto* touch = static_cast<const XIDeviceEvent*>(cookie->data);
      if (touch->sourceid == device) {
        std::printf("touch %.2f %.2f\n", touch->root_x, touch->root_y);
        XFreeEventData(display, cookie);
        XCloseDisplay(display);
        return 0;
      }
    }
    XFreeEventData(display, cookie);
  }
  std::fprintf(stderr, "xi2_touch_probe: no touch from \"%s\" in time\n", name.c_str());
  return 1;
}
