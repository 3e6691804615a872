/*
 * Talks to the X server through xcb. ReadX11Layout lists the active RandR outputs and the
 * desktop's size, and FindOutput picks one of them by name. SetX11Matrix, SetX11Calibration and
 * ReadX11Matrix write or read a 3 x 3 float property on the XInput2 pointer devices that carry the
 * panel's name. Each of these opens its own connection with Open and drops it when the Display
 * goes out of scope, so no connection state outlives a call. Failures come back as Errors whose
 * detail names what the server lacked.
 */
#include "desktop/x11_mapping.h"

#include <xcb/randr.h>
#include <xcb/xcb.h>
#include <xcb/xinput.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string_view>
#include <utility>

#include "common/c_owned.h"

namespace touch {
namespace {

constexpr const char* kMatrixProperty = "Coordinate Transformation Matrix";
// libinput's own matrix, applied before the one above: the panel's calibration.
constexpr const char* kCalibrationProperty = "libinput Calibration Matrix";

struct ConnectionCloser {
  // xcb_connect returns a connection object even when it fails. That is why the error is checked
  // after reset, and why the object is still freed here.
  void operator()(xcb_connection_t* c) const { xcb_disconnect(c); }
};
using Connection = std::unique_ptr<xcb_connection_t, ConnectionCloser>;
// An open connection and the number of its default screen.
struct Display {
  Connection connection;
  int screen = 0;
  xcb_connection_t* get() const { return connection.get(); }
};

Result<Display> Open(const std::string& display) {
  Display d;
  // An empty name passes null, so xcb falls back to $DISPLAY; d.screen receives the default
  // screen's number.
  d.connection.reset(xcb_connect(display.empty() ? nullptr : display.c_str(), &d.screen));
  if (xcb_connection_has_error(d.get()) != 0) {
    // Reports the name that was tried, or an empty one when $DISPLAY is unset too.
    const char* named = display.empty() ? std::getenv("DISPLAY") : display.c_str();
    return Error{.kind = ErrorKind::kNoDevice,
                 .message = {},
                 .detail = ErrorDetail::kNoXDisplay,
                 .subject = named != nullptr ? named : ""};
  }
  return d;
}

const xcb_screen_t* DefaultScreen(const Display& d) {
  xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(d.get()));
  // Steps past d.screen roots; gives nullptr when the server lists fewer screens than that number.
  for (int i = 0; i < d.screen && it.rem > 0; ++i) xcb_screen_next(&it);
  return it.rem > 0 ? it.data : nullptr;
}

// The atom of that name when the server knows it, else XCB_ATOM_NONE.
xcb_atom_t ExistingAtom(xcb_connection_t* c, const char* name) {
  // only_if_exists = 1 keeps the server from creating the atom, so a property no driver registered
  // reads as XCB_ATOM_NONE.
  const auto reply = OwnC(xcb_intern_atom_reply(
      c, xcb_intern_atom(c, 1, static_cast<uint16_t>(std::strlen(name)), name), nullptr));
  return reply ? reply->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
}

// The XInput2 pointer devices called name.
std::vector<xcb_input_device_id_t> DevicesCalled(xcb_connection_t* c, const std::string& name) {
  std::vector<xcb_input_device_id_t> ids;
  const auto reply = OwnC(xcb_input_xi_query_device_reply(
      c, xcb_input_xi_query_device(c, XCB_INPUT_DEVICE_ALL), nullptr));
  if (!reply) return ids;
  for (auto it = xcb_input_xi_query_device_infos_iterator(reply.get()); it.rem > 0;
       xcb_input_xi_device_info_next(&it)) {
    const xcb_input_xi_device_info_t* info = it.data;
    // Master pointers and keyboards are left out. A panel may show up as several devices of one
    // name, so every match is kept; a failed query gives an empty list.
    const bool pointer = info->type == XCB_INPUT_DEVICE_TYPE_SLAVE_POINTER ||
                         info->type == XCB_INPUT_DEVICE_TYPE_FLOATING_SLAVE;
    // The name is not NUL-terminated, so its length is passed.
    const std::string_view called(xcb_input_xi_device_info_name(info),
                                  static_cast<size_t>(xcb_input_xi_device_info_name_length(info)));
    if (pointer && called == name) ids.push_back(info->deviceid);
  }
  return ids;
}

Result<void> HasXInput2(xcb_connection_t* c) {
  const xcb_query_extension_reply_t* extension = xcb_get_extension_data(c, &xcb_input_id);
  // The version query runs only when the extension is present. The typed null OwnC gives both arms
  // one type, and a null means no XInput2.
  const auto version =
      extension != nullptr && extension->present != 0
          ? OwnC(xcb_input_xi_query_version_reply(c, xcb_input_xi_query_version(c, 2, 0), nullptr))
          : OwnC<xcb_input_xi_query_version_reply_t>(nullptr);
  if (!version || version->major_version < 2) {
    return Error{.kind = ErrorKind::kNoDevice, .message = {}, .detail = ErrorDetail::kNoXInput2};
  }
  return {};
}

Error NoPointer(const std::string& deviceName) {
  return Error{.kind = ErrorKind::kNoDevice,
               .message = {},
               .detail = ErrorDetail::kNoXPointer,
               .subject = deviceName};
}

Error NoOutputs() {
  return Error{.kind = ErrorKind::kNoDevice, .message = {}, .detail = ErrorDetail::kNoOutputs};
}

}  // namespace

OutputGeometry WithOrientation(unsigned rotation) {
  OutputGeometry geometry;
  // Later tests override earlier ones, so with several rotate bits set the largest angle wins;
  // with only ROTATE_0 set, the rotation stays 0.
  if ((rotation & XCB_RANDR_ROTATION_ROTATE_90) != 0) geometry.rotation = 90;
  if ((rotation & XCB_RANDR_ROTATION_ROTATE_180) != 0) geometry.rotation = 180;
  if ((rotation & XCB_RANDR_ROTATION_ROTATE_270) != 0) geometry.rotation = 270;
  geometry.reflectX = (rotation & XCB_RANDR_ROTATION_REFLECT_X) != 0;
  geometry.reflectY = (rotation & XCB_RANDR_ROTATION_REFLECT_Y) != 0;
  return geometry;
}

Result<X11Layout> ReadX11Layout(const std::string& display) {
  auto d = Open(display);
  if (!d) return d.error();
  xcb_connection_t* c = d->get();
  const xcb_screen_t* screen = DefaultScreen(*d);
  if (screen == nullptr) return NoOutputs();
  X11Layout layout;
  // The root window's size is the whole desktop that the output rectangles are placed within.
  layout.screenWidth = screen->width_in_pixels;
  layout.screenHeight = screen->height_in_pixels;
  const xcb_query_extension_reply_t* randr = xcb_get_extension_data(c, &xcb_randr_id);
  if (randr == nullptr || randr->present == 0) {
    return Error{.kind = ErrorKind::kNoDevice, .message = {}, .detail = ErrorDetail::kNoRandR};
  }
  // The current resources need RandR 1.3; asking for the version also tells the server which
  // one this client speaks.
  const auto version =
      OwnC(xcb_randr_query_version_reply(c, xcb_randr_query_version(c, 1, 3), nullptr));
  const auto resources = OwnC(xcb_randr_get_screen_resources_current_reply(
      c, xcb_randr_get_screen_resources_current(c, screen->root), nullptr));
  if (!version || !resources) {
    return NoOutputs();
  }
  const xcb_randr_output_t* outputs =
      xcb_randr_get_screen_resources_current_outputs(resources.get());
  const int count = xcb_randr_get_screen_resources_current_outputs_length(resources.get());
  for (int i = 0; i < count; ++i) {
    // Passing the resources' config timestamp ties each query to the configuration just read.
    const auto output = OwnC(xcb_randr_get_output_info_reply(
        c, xcb_randr_get_output_info(c, outputs[i], resources->config_timestamp), nullptr));
    // An output without a CRTC shows nothing, so it is left out of the layout.
    if (!output || output->crtc == XCB_NONE) continue;
    const auto crtc = OwnC(xcb_randr_get_crtc_info_reply(
        c, xcb_randr_get_crtc_info(c, output->crtc, resources->config_timestamp), nullptr));
    if (!crtc) continue;
    OutputGeometry geometry = WithOrientation(crtc->rotation);
    geometry.name =
        std::string(reinterpret_cast<const char*>(xcb_randr_get_output_info_name(output.get())),
                    static_cast<size_t>(xcb_randr_get_output_info_name_length(output.get())));
    geometry.x = crtc->x;
    geometry.y = crtc->y;
    // The CRTC's size is taken after rotation, which is the size OutputMatrix expects.
    geometry.width = crtc->width;
    geometry.height = crtc->height;
    layout.outputs.push_back(std::move(geometry));
  }
  return layout;
}

Result<OutputGeometry> FindOutput(const X11Layout& layout, const std::string& name) {
  std::vector<std::string> names;
  for (const OutputGeometry& o : layout.outputs) {
    // The first output of that name wins; on a miss, every name seen goes into the error.
    if (o.name == name) return o;
    names.push_back(o.name);
  }
  return Error{.kind = ErrorKind::kBadInput,
               .message = {},
               .detail = ErrorDetail::kNoSuchOutput,
               .subject = name,
               .names = std::move(names)};
}

namespace {

// Sets `values` floats as the property on every XInput2 pointer device called deviceName.
Result<int> SetFloatProperty(const std::string& display, const std::string& deviceName,
                             const char* name, const std::vector<float>& values) {
  auto d = Open(display);
  if (!d) return d.error();
  xcb_connection_t* c = d->get();
  if (Result<void> xi = HasXInput2(c); !xi) return xi.error();
  const xcb_atom_t property = ExistingAtom(c, name);
  const xcb_atom_t floatType = ExistingAtom(c, "FLOAT");
  const std::vector<xcb_input_device_id_t> ids = DevicesCalled(c, deviceName);
  // A missing atom means the server has no such property or no FLOAT type, and this is reported
  // the same as finding no device.
  if (ids.empty() || property == XCB_ATOM_NONE || floatType == XCB_ATOM_NONE) {
    return NoPointer(deviceName);
  }
  // Each change is checked: a device that refuses the property (another driver's, a matrix
  // it cannot take) is told, not left to an error nobody reads.
  std::vector<xcb_void_cookie_t> changes;
  changes.reserve(ids.size());
  for (const xcb_input_device_id_t id : ids) {
    // All checked requests are sent before any is checked, so they travel together rather than
    // waiting on each device in turn. values.size() counts 32-bit items, nine for a matrix.
    changes.push_back(xcb_input_xi_change_property_checked(
        c, id, XCB_PROP_MODE_REPLACE, XCB_INPUT_PROPERTY_FORMAT_32_BITS, property, floatType,
        static_cast<uint32_t>(values.size()), values.data()));
  }
  for (const xcb_void_cookie_t change : changes) {
    if (const auto error = OwnC(xcb_request_check(c, change))) {
      // The first refusal found decides the error, and its X error code becomes the result.
      return Error{.kind = ErrorKind::kRefused,
                   .message = {},
                   .detail = ErrorDetail::kXRefusedProperty,
                   .result = error->error_code,
                   .subject = deviceName};
    }
  }
  // On success, this is the number of devices that took the property.
  return static_cast<int>(ids.size());
}

std::vector<float> Floats(const Matrix3& matrix) {
  std::vector<float> values;
  // Narrows each double to float, because the property holds 32-bit FLOAT items.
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
  xcb_connection_t* c = d->get();
  if (Result<void> xi = HasXInput2(c); !xi) return xi.error();
  const xcb_atom_t property = ExistingAtom(c, kMatrixProperty);
  const std::vector<xcb_input_device_id_t> ids = DevicesCalled(c, deviceName);
  if (ids.empty() || property == XCB_ATOM_NONE) {
    return NoPointer(deviceName);
  }
  // Reads only the first matching device, at offset 0 with length 9 in 32-bit units, of any type;
  // the checks below decide whether that is a matrix.
  const auto reply = OwnC(xcb_input_xi_get_property_reply(
      c, xcb_input_xi_get_property(c, ids.front(), 0, property, XCB_GET_PROPERTY_TYPE_ANY, 0, 9),
      nullptr));
  if (!reply || reply->format != 32 || reply->num_items != 9) {
    return Error{.kind = ErrorKind::kTransfer,
                 .message = {},
                 .detail = ErrorDetail::kNoXMatrix,
                 .subject = deviceName};
  }
  float values[9];
  // memcpy copies the raw items into floats without assuming anything about the reply's alignment.
  std::memcpy(values, xcb_input_xi_get_property_items(reply.get()), sizeof values);
  Matrix3 m{};
  for (size_t i = 0; i < 9; ++i) m[i] = values[i];
  return m;
}

}  // namespace touch
