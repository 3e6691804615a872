#include "desktop/x11_mapping.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/XInput2.h>
#include <X11/extensions/Xrandr.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <utility>

namespace touch {
namespace {

constexpr const char* kMatrixProperty = "Coordinate Transformation Matrix";
// libinput's own matrix, applied before the one above: the panel's calibration.
constexpr const char* kCalibrationProperty = "libinput Calibration Matrix";

struct DisplayCloser {
  void operator()(Display* d) const { XCloseDisplay(d); }
};
using DisplayPtr = std::unique_ptr<Display, DisplayCloser>;

Result<DisplayPtr> Open(const std::string& display) {
  DisplayPtr d(XOpenDisplay(display.empty() ? nullptr : display.c_str()));
  if (!d) {
    const char* named = display.empty() ? std::getenv("DISPLAY") : display.c_str();
    return Error{ErrorKind::kNoDevice, std::string("The X display ") +
                                           (named != nullptr ? named : "(none: DISPLAY is unset)") +
                                           " cannot be opened."};
  }
  return d;
}

// The XInput2 pointer devices called name.
std::vector<int> DevicesCalled(Display* d, const std::string& name) {
  std::vector<int> ids;
  int count = 0;
  XIDeviceInfo* info = XIQueryDevice(d, XIAllDevices, &count);
  for (int i = 0; i < count; ++i) {
    const bool pointer = info[i].use == XISlavePointer || info[i].use == XIFloatingSlave;
    if (pointer && name == info[i].name) ids.push_back(info[i].deviceid);
  }
  XIFreeDeviceInfo(info);
  return ids;
}

Result<void> HasXInput2(Display* d) {
  int opcode = 0;
  int event = 0;
  int error = 0;
  int major = 2;
  int minor = 0;
  if (!XQueryExtension(d, "XInputExtension", &opcode, &event, &error) ||
      XIQueryVersion(d, &major, &minor) != Success) {
    return Error{ErrorKind::kNoDevice, "The X server has no XInput2: the panel cannot be mapped."};
  }
  return {};
}

}  // namespace

OutputGeometry WithOrientation(unsigned rotation) {
  OutputGeometry geometry;
  if ((rotation & RR_Rotate_90) != 0) geometry.rotation = 90;
  if ((rotation & RR_Rotate_180) != 0) geometry.rotation = 180;
  if ((rotation & RR_Rotate_270) != 0) geometry.rotation = 270;
  geometry.reflectX = (rotation & RR_Reflect_X) != 0;
  geometry.reflectY = (rotation & RR_Reflect_Y) != 0;
  return geometry;
}

Result<X11Layout> ReadX11Layout(const std::string& display) {
  auto d = Open(display);
  if (!d) return d.error();
  Display* dpy = d->get();
  X11Layout layout;
  layout.screenWidth = DisplayWidth(dpy, DefaultScreen(dpy));
  layout.screenHeight = DisplayHeight(dpy, DefaultScreen(dpy));
  int event = 0;
  int error = 0;
  if (!XRRQueryExtension(dpy, &event, &error)) {
    return Error{ErrorKind::kNoDevice, "The X server has no RandR: its outputs are unknown."};
  }
  XRRScreenResources* resources = XRRGetScreenResourcesCurrent(dpy, DefaultRootWindow(dpy));
  if (resources == nullptr) {
    return Error{ErrorKind::kNoDevice, "The X server lists no outputs."};
  }
  for (int i = 0; i < resources->noutput; ++i) {
    XRROutputInfo* output = XRRGetOutputInfo(dpy, resources, resources->outputs[i]);
    if (output == nullptr) continue;
    if (output->crtc != 0) {
      if (XRRCrtcInfo* crtc = XRRGetCrtcInfo(dpy, resources, output->crtc)) {
        OutputGeometry geometry = WithOrientation(crtc->rotation);
        geometry.name = std::string(output->name, output->nameLen);
        geometry.x = crtc->x;
        geometry.y = crtc->y;
        geometry.width = static_cast<int>(crtc->width);
        geometry.height = static_cast<int>(crtc->height);
        layout.outputs.push_back(std::move(geometry));
        XRRFreeCrtcInfo(crtc);
      }
    }
    XRRFreeOutputInfo(output);
  }
  XRRFreeScreenResources(resources);
  return layout;
}

Result<OutputGeometry> FindOutput(const X11Layout& layout, const std::string& name) {
  std::string names;
  for (const OutputGeometry& o : layout.outputs) {
    if (o.name == name) return o;
    names += (names.empty() ? "" : ", ") + o.name;
  }
  return Error{ErrorKind::kBadInput, "There is no output " + name +
                                         " showing a picture; the outputs are: " +
                                         (names.empty() ? "none" : names) + "."};
}

namespace {

// Sets `values` floats as the property on every XInput2 pointer device called deviceName.
Result<int> SetFloatProperty(const std::string& display, const std::string& deviceName,
                             const char* name, const std::vector<float>& values) {
  auto d = Open(display);
  if (!d) return d.error();
  Display* dpy = d->get();
  if (Result<void> xi = HasXInput2(dpy); !xi) return xi.error();
  const Atom property = XInternAtom(dpy, name, True);
  const Atom floatType = XInternAtom(dpy, "FLOAT", True);
  const std::vector<int> ids = DevicesCalled(dpy, deviceName);
  if (ids.empty() || property == None || floatType == None) {
    return Error{ErrorKind::kNoDevice, "The X server has no pointer device called \"" + deviceName +
                                           "\" (it adds the panel a moment after "
                                           "it is plugged in)."};
  }
  // XInput2 carries 32-bit items as 32-bit values.
  std::vector<float> items = values;
  for (const int id : ids) {
    XIChangeProperty(dpy, id, property, floatType, 32, XIPropModeReplace,
                     reinterpret_cast<unsigned char*>(items.data()),
                     static_cast<int>(items.size()));
  }
  XSync(dpy, False);
  return static_cast<int>(ids.size());
}

std::vector<float> Floats(const Matrix3& matrix) {
  std::vector<float> values;
  for (const double v : matrix) values.push_back(static_cast<float>(v));
  return values;
}

}  // namespace

Result<int> SetX11Matrix(const std::string& display, const std::string& deviceName,
                         const Matrix3& matrix) {
  return SetFloatProperty(display, deviceName, kMatrixProperty, Floats(matrix));
}

Result<int> SetX11Calibration(const std::string& display, const std::string& deviceName,
                              const Matrix3& matrix) {
  return SetFloatProperty(display, deviceName, kCalibrationProperty, Floats(matrix));
}

Result<Matrix3> ReadX11Matrix(const std::string& display, const std::string& deviceName) {
  auto d = Open(display);
  if (!d) return d.error();
  Display* dpy = d->get();
  if (Result<void> xi = HasXInput2(dpy); !xi) return xi.error();
  const Atom property = XInternAtom(dpy, kMatrixProperty, True);
  const std::vector<int> ids = DevicesCalled(dpy, deviceName);
  if (ids.empty() || property == None) {
    return Error{ErrorKind::kNoDevice,
                 "The X server has no pointer device called \"" + deviceName + "\"."};
  }
  Atom type = None;
  int format = 0;
  unsigned long items = 0;
  unsigned long after = 0;
  unsigned char* data = nullptr;
  if (XIGetProperty(dpy, ids.front(), property, 0, 9, False, AnyPropertyType, &type, &format,
                    &items, &after, &data) != Success ||
      format != 32 || items != 9) {
    if (data != nullptr) XFree(data);
    return Error{ErrorKind::kTransfer, "The device \"" + deviceName + "\" holds no matrix."};
  }
  float values[9];
  std::memcpy(values, data, sizeof values);
  XFree(data);
  Matrix3 m{};
  for (size_t i = 0; i < 9; ++i) m[i] = values[i];
  return m;
}

}  // namespace touch
