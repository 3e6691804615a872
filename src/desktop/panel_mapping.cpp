#include "desktop/panel_mapping.h"

#include <cstdlib>

#include "device/sysfs_hidraw.h"

namespace touch {
namespace {

std::string Env(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr ? value : "";
}

}  // namespace

Result<InputDevice> ChoosePanel(const std::vector<std::string>& hidrawNodes,
                                const std::string& eventNode) {
  const std::vector<InputDevice> found = FindPanelInputs(kSysfsRoot, kUdevDataDir, hidrawNodes);
  if (found.empty()) {
    return Error{ErrorKind::kNoDevice,
                 "No touchscreen input device found: plug the panel in (touchctl input lists "
                 "what is found)."};
  }
  if (!eventNode.empty()) {
    for (const InputDevice& d : found) {
      if (d.eventNode == eventNode) return d;
    }
    return Error{ErrorKind::kBadInput, eventNode +
                                           " is not one of the panel's input devices; touchctl "
                                           "input lists them."};
  }
  if (found.size() > 1 && found.front().relation != InputRelation::kSameDevice) {
    std::string nodes;
    for (const InputDevice& d : found) nodes += (nodes.empty() ? "" : ", ") + d.eventNode;
    return Error{ErrorKind::kAmbiguous, "More than one touchscreen is attached (" + nodes +
                                            "): choose the panel with --device NODE."};
  }
  return found.front();
}

DesktopSession CurrentSession() {
  DesktopSession s;
  s.wayland = !Env("WAYLAND_DISPLAY").empty() || Env("XDG_SESSION_TYPE") == "wayland";
  s.desktop = Env("XDG_CURRENT_DESKTOP");
  return s;
}

Result<PanelMapping> MapPanel(const InputDevice& panel, const std::string& output,
                              const DesktopSession& session, const X11Mapper& onX11) {
  if (!session.wayland) return onX11(panel.name, output, session.display);
  PanelMapping mapping;
  mapping.desktopSetting =
      WaylandMappingSetting(session.desktop, panel.vendorId, panel.productId, panel.name, output);
  if (mapping.desktopSetting.empty()) {
    return Error{ErrorKind::kRefused,
                 "This Wayland desktop (" +
                     (session.desktop.empty() ? std::string("unnamed") : session.desktop) +
                     ") keeps its own mapping of touchscreens to outputs: map \"" + panel.name +
                     "\" to " + output + " in its settings."};
  }
  return mapping;
}

}  // namespace touch
