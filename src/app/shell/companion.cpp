/*
 * Finds an X window whose title matches and ends the process behind it. FindTitledWindow walks
 * down from each screen's root for three levels, sending every title request of a level before
 * reading any reply. The owner comes from the X-Resource extension, else from _NET_WM_PID checked
 * against this host's name. The connection is closed before EndProcess sends SIGTERM and, when the
 * process is still there after 1.5 s, SIGKILL. Without X support nothing is searched and the
 * answer is false.
 */
#include "app/shell/companion.h"

#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <string>
#include <thread>

#include "common/ascii.h"
#include "common/c_owned.h"

#ifdef TOUCH_HAVE_XCB
#include <xcb/res.h>
#include <xcb/xcb.h>

#include <memory>
#include <vector>
#endif

namespace touch {

bool TitleMatches(std::string_view windowTitle, std::string_view title) {
  return EqualIgnoringAsciiCase(windowTitle, title);
}

namespace {

// The stat line is "pid (comm) state ...", and comm may itself hold ')' or spaces, so the state
// sits two characters past the last ')': in "42 (a) b) Z 1" that is 'Z'. An unreadable file counts
// as not a zombie.
bool IsZombie(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string text;
  if (!std::getline(stat, text)) return false;
  const size_t close = text.rfind(')');
  return close != std::string::npos && close + 2 < text.size() && text[close + 2] == 'Z';
}

// Signal 0 only checks that the pid exists; a zombie still exists but has already ended, so it
// counts as gone.
bool IsGone(pid_t pid) { return ::kill(pid, 0) != 0 || IsZombie(pid); }

// A polite request first; a program that ignores it is ended for good after a short while.
void EndProcess(pid_t pid) {
  using namespace std::chrono_literals;
  // When SIGTERM cannot be sent, the process is gone or may not be signalled, and SIGKILL would
  // fail the same way.
  if (::kill(pid, SIGTERM) != 0) return;
  // Checked every 20 ms for 1.5 s, about 75 looks, before SIGKILL.
  const auto deadline = std::chrono::steady_clock::now() + 1500ms;
  while (std::chrono::steady_clock::now() < deadline) {
    if (IsGone(pid)) return;
    std::this_thread::sleep_for(20ms);
  }
  ::kill(pid, SIGKILL);
}

// A pid of 0 or below would signal a process group and 1 is init, so only pids above 1 that are
// not this process are ended.
bool MayEnd(pid_t pid) { return pid > 1 && pid != ::getpid(); }

#ifdef TOUCH_HAVE_XCB

struct Atoms {
  xcb_atom_t netWmName = XCB_ATOM_NONE;
  xcb_atom_t utf8String = XCB_ATOM_NONE;
  xcb_atom_t netWmPid = XCB_ATOM_NONE;
};

// All three requests go out before any reply is awaited; with only_if_exists set, an atom the
// server does not know, like a failed reply, gives XCB_ATOM_NONE.
Atoms InternAtoms(xcb_connection_t* c) {
  auto intern = [c](std::string_view name) {
    return xcb_intern_atom(c, 1, static_cast<uint16_t>(name.size()), name.data());
  };
  const auto name = intern("_NET_WM_NAME");
  const auto utf8 = intern("UTF8_STRING");
  const auto pid = intern("_NET_WM_PID");
  auto atom = [c](xcb_intern_atom_cookie_t cookie) {
    auto reply = OwnC(xcb_intern_atom_reply(c, cookie, nullptr));
    return reply ? reply->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
  };
  return {.netWmName = atom(name), .utf8String = atom(utf8), .netWmPid = atom(pid)};
}

std::optional<std::string> ReplyText(xcb_connection_t* c, xcb_get_property_cookie_t cookie) {
  auto reply = OwnC(xcb_get_property_reply(c, cookie, nullptr));
  // Only 8-bit data is taken as text; a property the window lacks comes back with type
  // XCB_ATOM_NONE.
  if (!reply || reply->type == XCB_ATOM_NONE || reply->format != 8) return std::nullopt;
  const auto* data = static_cast<const char*>(xcb_get_property_value(reply.get()));
  return std::string(data, static_cast<size_t>(xcb_get_property_value_length(reply.get())));
}

xcb_get_property_cookie_t AskProperty(xcb_connection_t* c, xcb_window_t w, xcb_atom_t property,
                                      xcb_atom_t type) {
  // The length counts 32-bit units, so at most 4096 bytes of a title are read.
  return xcb_get_property(c, 0, w, property, type, 0, 1024);
}

// The first of these windows whose title is title (in any case), by _NET_WM_NAME or else
// WM_NAME.
std::optional<xcb_window_t> FirstTitled(xcb_connection_t* c, const Atoms& atoms,
                                        const std::vector<xcb_window_t>& windows,
                                        std::string_view title) {
  struct Asked {
    xcb_get_property_cookie_t netName;
    xcb_get_property_cookie_t name;
  };
  std::vector<Asked> asked;
  asked.reserve(windows.size());
  for (xcb_window_t w : windows) {
    asked.push_back({AskProperty(c, w, atoms.netWmName, atoms.utf8String),
                     AskProperty(c, w, XCB_ATOM_WM_NAME, XCB_GET_PROPERTY_TYPE_ANY)});
  }
  std::optional<xcb_window_t> found;
  // Every reply is read even after a match, so none is left waiting on the connection; the first
  // matching window in order wins, by either name.
  for (size_t i = 0; i < windows.size(); ++i) {
    const auto netName = ReplyText(c, asked[i].netName);
    const auto name = ReplyText(c, asked[i].name);
    if (!found &&
        ((netName && TitleMatches(*netName, title)) || (name && TitleMatches(*name, title))))
      found = windows[i];
  }
  return found;
}

std::vector<xcb_window_t> ChildrenOf(xcb_connection_t* c,
                                     const std::vector<xcb_window_t>& parents) {
  std::vector<xcb_query_tree_cookie_t> cookies;
  cookies.reserve(parents.size());
  for (xcb_window_t p : parents) cookies.push_back(xcb_query_tree(c, p));
  std::vector<xcb_window_t> children;
  for (auto cookie : cookies) {
    auto reply = OwnC(xcb_query_tree_reply(c, cookie, nullptr));
    // A window that vanished since it was listed gives no reply and adds no children.
    if (!reply) continue;
    const xcb_window_t* list = xcb_query_tree_children(reply.get());
    children.insert(children.end(), list, list + xcb_query_tree_children_length(reply.get()));
  }
  return children;
}

// Top-level windows first; then the windows inside them, where a reparenting window manager
// keeps the program's own window inside its frame (some managers nest it one level deeper).
std::optional<xcb_window_t> FindTitledWindow(xcb_connection_t* c, const Atoms& atoms,
                                             std::string_view title) {
  std::vector<xcb_window_t> roots;
  for (auto it = xcb_setup_roots_iterator(xcb_get_setup(c)); it.rem; xcb_screen_next(&it)) {
    roots.push_back(it.data->root);
  }
  std::vector<xcb_window_t> level = ChildrenOf(c, roots);
  constexpr int kDepth = 3;
  // The roots themselves are never matched: only their children and the two levels below, stopping
  // at a match or an empty level.
  for (int depth = 0; depth < kDepth && !level.empty(); ++depth) {
    if (auto w = FirstTitled(c, atoms, level, title)) return w;
    level = ChildrenOf(c, level);
  }
  return std::nullopt;
}

// The server's own word on which local process created the window.
std::optional<pid_t> PidFromServer(xcb_connection_t* c, xcb_window_t w) {
  // QueryClientIds needs X-Resource 1.2, hence the extension and version checks before it.
  const xcb_query_extension_reply_t* ext = xcb_get_extension_data(c, &xcb_res_id);
  if (ext == nullptr || !ext->present) return std::nullopt;
  auto version = OwnC(xcb_res_query_version_reply(c, xcb_res_query_version(c, 1, 2), nullptr));
  if (!version || (version->server_major == 1 && version->server_minor < 2)) return std::nullopt;
  const xcb_res_client_id_spec_t spec{.client = w, .mask = XCB_RES_CLIENT_ID_MASK_LOCAL_CLIENT_PID};
  auto reply =
      OwnC(xcb_res_query_client_ids_reply(c, xcb_res_query_client_ids(c, 1, &spec), nullptr));
  if (!reply) return std::nullopt;
  for (auto it = xcb_res_query_client_ids_ids_iterator(reply.get()); it.rem;
       xcb_res_client_id_value_next(&it)) {
    // Only a value carrying the local-client-pid mask is a pid; the first such value is taken.
    if ((it.data->spec.mask & XCB_RES_CLIENT_ID_MASK_LOCAL_CLIENT_PID) != 0 &&
        xcb_res_client_id_value_value_length(it.data) >= 1) {
      return static_cast<pid_t>(*xcb_res_client_id_value_value(it.data));
    }
  }
  return std::nullopt;
}

std::string HostName() {
  char name[256] = {};
  // One byte is held back so the zeroed buffer stays terminated even when the name is cut short.
  if (::gethostname(name, sizeof name - 1) != 0) return {};
  return name;
}

// What the program says about itself; only meaningful when it runs on this machine.
std::optional<pid_t> PidFromProperty(xcb_connection_t* c, const Atoms& atoms, xcb_window_t w) {
  const auto pidCookie = xcb_get_property(c, 0, w, atoms.netWmPid, XCB_ATOM_CARDINAL, 0, 1);
  const auto machineCookie = AskProperty(c, w, XCB_ATOM_WM_CLIENT_MACHINE, XCB_ATOM_STRING);
  auto reply = OwnC(xcb_get_property_reply(c, pidCookie, nullptr));
  const auto machine = ReplyText(c, machineCookie);
  // _NET_WM_PID must be one 32-bit CARDINAL: format 32 and at least 4 bytes.
  if (!reply || reply->format != 32 || xcb_get_property_value_length(reply.get()) < 4) {
    return std::nullopt;
  }
  // A missing or empty client-machine property is taken as this machine; any other name must equal
  // the host name for the pid to be used.
  if (machine && !machine->empty()) {
    const std::string host = HostName();
    // The property may carry a trailing NUL.
    if (std::string(machine->c_str()) != host) return std::nullopt;
  }
  return static_cast<pid_t>(*static_cast<const uint32_t*>(xcb_get_property_value(reply.get())));
}

#endif  // TOUCH_HAVE_XCB

}  // namespace

bool EndCompanionProgram(std::string_view title) {
#ifdef TOUCH_HAVE_XCB
  const char* display = std::getenv("DISPLAY");
  // xcb_connect with no name uses DISPLAY, so without it there is no server to ask.
  if (display == nullptr || *display == '\0') return false;
  auto connection = std::unique_ptr<xcb_connection_t, decltype(&xcb_disconnect)>(
      xcb_connect(nullptr, nullptr), &xcb_disconnect);
  if (xcb_connection_has_error(connection.get()) != 0) return false;
  xcb_connection_t* c = connection.get();
  const Atoms atoms = InternAtoms(c);
  const std::optional<xcb_window_t> window = FindTitledWindow(c, atoms, title);
  if (!window) return false;
  // The server knows which client made the window; _NET_WM_PID is the program's own claim and
  // serves where the server cannot say (no X-Resource extension, a client over the network).
  std::optional<pid_t> pid = PidFromServer(c, *window);
  if (!pid) pid = PidFromProperty(c, atoms, *window);
  // Closed first, since EndProcess may wait up to 1.5 s.
  connection.reset();
  // A found window still gives true when no pid was learned or MayEnd refuses it.
  if (pid && MayEnd(*pid)) EndProcess(*pid);
  return true;
#else
  (void)title;
  (void)&MayEnd;
  (void)&EndProcess;
  return false;
#endif
}

}  // namespace touch
