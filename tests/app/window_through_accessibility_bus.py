#!/usr/bin/python3
"""The window end to end, driven as a screen reader or a GUI automation tool drives it.

On an X server and a session bus of its own, with the accessibility bus (at-spi2-core) behind
it, this starts `touch-utility --sim FLASH`, finds its controls by their accessible names only,
presses Auto Detect, reads the firmware version and checksum beside their captions, moves the
"Initial Contact" slider, presses Apply, and starts the firmware update. Each result is checked
against the simulated controller's flash, read with `touchctl --sim FLASH`.

Nothing here is skipped: when the X server, the session bus or the accessibility bus does not
come up, the test fails and says which. Every wait is for a state of the window or a line of
its output, with a generous deadline, so a busy machine makes it slower, never wrong.

With the walk "pages" it instead goes through the standard view's page tabs by their actions,
then with Ctrl+Tab and Ctrl+Shift+Tab typed on the X server's keyboard under a window manager
(openbox), and checks that neither they nor the page-tab list ever reach an engineering page.

Usage: window_through_accessibility_bus.py TOUCH_UTILITY TOUCHCTL [update|pages]
"""

import json
import os
import select
import signal
import subprocess
import sys
import tempfile
import threading
import time

# Deadlines, generous for a loaded two-core machine; they only bound a wait for an event.
START_SECONDS = 90
STEP_SECONDS = 120

# The firmware update reads the whole image back after writing it.
UPDATE_SECONDS = 600

# X's modifier masks and the Tab key's keysym, for keys typed through the bus.
SHIFT_MASK, CONTROL_MASK = 1, 4
XK_TAB = 0xFF09

SLIDER = "Initial Contact"
SLIDER_BYTE = 64  # its byte in the parameter area
CHECKSUM_WORDS = 0x7FF0  # where the controller keeps its checksum words in the flash


class Failure(Exception):
    pass


def fail(message):
    raise Failure(message)


# --- the X server -------------------------------------------------------------------------

def stop_all(processes):
    """Ends the processes, the last started first; one that does not end in 30 s is killed."""
    for process in reversed(processes):
        process.terminate()
        try:
            process.wait(30)
        except subprocess.TimeoutExpired:
            process.kill()


def start_xvfb(screen="1280x1024x24"):
    """Starts Xvfb on a free display; returns (process, ':N').

    The display number is picked here, high up and checked against the lock files, rather than
    by the server's own search, which would unlink the sockets of servers other tests are
    starting. The server tells us it is ready with SIGUSR1, as it does for a parent that
    ignores that signal."""
    signal.signal(signal.SIGUSR1, lambda *_: None)
    signal.pthread_sigmask(signal.SIG_BLOCK, {signal.SIGUSR1})
    first = 500 + os.getpid() % 400
    for attempt in range(40):
        number = first + attempt
        if os.path.exists(f"/tmp/.X{number}-lock"):
            continue
        display = f":{number}"
        try:
            server = subprocess.Popen(
                ["Xvfb", display, "-screen", "0", screen, "-noreset", "-nolisten", "tcp"],
                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                preexec_fn=lambda: signal.signal(signal.SIGUSR1, signal.SIG_IGN))
        except OSError as error:
            fail(f"Xvfb cannot start ({error}); scripts/deps installs xvfb")
        deadline = time.monotonic() + START_SECONDS
        while server.poll() is None and time.monotonic() < deadline:
            if signal.sigtimedwait({signal.SIGUSR1}, 0.5) is not None:
                return server, display
        if server.poll() is None:
            server.kill()
            server.wait()
            fail(f"Xvfb on {display} did not report ready within {START_SECONDS} s")
        # The display was taken between our look and its start: the next one.
    fail("Xvfb found no free display among 40 tried")


def start_window_manager(display):
    """Starts openbox on the display and waits until it manages the screen; returns it. A
    window manager gives the window the keyboard focus as a desktop does."""
    try:
        manager = subprocess.Popen(["openbox", "--sm-disable"],
                                   env=dict(os.environ, DISPLAY=display),
                                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    except OSError as error:
        fail(f"openbox cannot start ({error}); scripts/deps installs it")
    deadline = time.monotonic() + START_SECONDS
    while True:
        found = subprocess.run(["xprop", "-display", display, "-root", "_NET_SUPPORTING_WM_CHECK"],
                               capture_output=True, text=True).stdout
        if "_NET_SUPPORTING_WM_CHECK(WINDOW)" in found:
            return manager
        if manager.poll() is not None or time.monotonic() > deadline:
            manager.kill()
            fail("openbox did not take over the screen")
        time.sleep(0.1)


# --- the session bus and the accessibility bus ----------------------------------------------

def start_session_bus(env):
    try:
        bus = subprocess.Popen(["dbus-daemon", "--session", "--nofork", "--print-address=1"],
                               stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, env=env,
                               text=True)
    except OSError as error:
        fail(f"the session bus cannot start ({error}); scripts/deps installs dbus-daemon")
    ready, _, _ = select.select([bus.stdout], [], [], START_SECONDS)
    address = bus.stdout.readline().strip() if ready else ""
    if not address:
        bus.kill()
        fail("the session bus (dbus-daemon --session) did not start")
    return bus, address


def accessibility_desktop():
    """The accessibility bus's desktop, the bus started on first use (at-spi-bus-launcher)."""
    try:
        import gi
        gi.require_version("Atspi", "2.0")
        import pyatspi
    except (ImportError, ValueError) as error:
        fail(f"pyatspi cannot be loaded ({error}); scripts/deps installs python3-pyatspi")
    try:
        desktop = pyatspi.Registry.getDesktop(0)
        desktop.childCount  # a call over the bus: fails here when the bus is not there
    except Exception as error:  # GLib.GError from the bus
        fail(f"the accessibility bus did not start ({error}); at-spi2-core provides it")
    return pyatspi, desktop


# --- the program ----------------------------------------------------------------------------

class Program:
    """touch-utility with its stderr read line by line (its message boxes print there)."""

    def __init__(self, command, env, cwd):
        self.process = subprocess.Popen(command, env=env, cwd=cwd, stdout=subprocess.DEVNULL,
                                        stderr=subprocess.PIPE, text=True)
        self.lines = []
        self.lock = threading.Lock()
        self.reader = threading.Thread(target=self._read, daemon=True)
        self.reader.start()

    def _read(self):
        for line in self.process.stderr:
            with self.lock:
                self.lines.append(line.rstrip("\n"))

    def said(self, text):
        with self.lock:
            return any(text in line for line in self.lines)

    def output(self):
        with self.lock:
            return "\n".join(self.lines)

    def stop(self):
        if self.process.poll() is None:
            self.process.terminate()
            try:
                self.process.wait(30)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()


class Window:
    """The program's accessible tree, searched and waited on as an assistive tool would."""

    def __init__(self, pyatspi, desktop, program):
        self.pyatspi = pyatspi
        self.desktop = desktop
        self.program = program
        from gi.repository import GLib
        self.context = GLib.MainContext.default()
        self.GLib = GLib
        self.app = None

    def wait(self, what, condition, seconds=STEP_SECONDS):
        """Waits until condition() gives a true value and returns it. Between looks it lets
        the accessibility events that arrived be handled, waking at least every 100 ms."""
        deadline = time.monotonic() + seconds
        while True:
            try:
                value = condition()
            except Failure:
                value = None
            except self.GLib.GError:
                value = None  # the tree changed under us: look again
            if value:
                return value
            if self.program.process.poll() is not None:
                fail(f"touch-utility ended (status {self.program.process.returncode}) while "
                     f"waiting for {what}; its output:\n{self.program.output()}")
            if time.monotonic() > deadline:
                fail(f"no {what} within {seconds} s; the program's output:\n"
                     f"{self.program.output()}")
            self.GLib.timeout_add(100, lambda: False)
            self.context.iteration(True)

    def attach(self):
        pid = self.program.process.pid

        def registered():
            for app in self.desktop:
                if app is not None and app.get_process_id() == pid:
                    return app
            return None

        self.app = self.wait("touch-utility on the accessibility bus", registered,
                             START_SECONDS)
        # What is read must be what the window shows now, not a cached earlier answer.
        self.app.set_cache_mask(0)

    def all(self, role, name=None):
        found = []
        role_value = getattr(self.pyatspi, "ROLE_" + role.upper().replace(" ", "_"))

        def visit(node):
            for child in node:
                if child is None:
                    continue
                if child.getRole() == role_value and (name is None or child.name == name):
                    found.append(child)
                visit(child)

        visit(self.app)
        return found

    def showing(self, role, name):
        """The one control of this role and accessible name that is on screen."""
        shown = [a for a in self.all(role, name)
                 if a.getState().contains(self.pyatspi.STATE_SHOWING)]
        if len(shown) != 1:
            names = sorted({a.name for a in self.all(role) if a.name})
            fail(f"{len(shown)} {role}s named {name!r} on screen; the {role}s' names are: "
                 f"{names}")
        return shown[0]

    def enabled(self, control):
        return control.getState().contains(self.pyatspi.STATE_SENSITIVE)

    def press(self, role, name):
        control = self.showing(role, name)
        self.wait(f"{name!r} enabled", lambda: self.enabled(control))
        control.queryAction().doAction(0)

    def labelled(self, caption):
        """The text of the label that the caption on screen is the label for, as a screen
        reader reads a value beside its caption."""
        label = self.showing("label", caption)
        for relation in label.getRelationSet():
            if relation.getRelationType() == self.pyatspi.RELATION_LABEL_FOR:
                return relation.getTarget(0).name
        fail(f"the caption {caption!r} labels nothing")


# --- the simulated controller's flash, read by the command line -------------------------------

def touchctl(binary, flash, *args):
    result = subprocess.run([binary, "--sim", flash, *args], capture_output=True, text=True,
                            timeout=STEP_SECONDS)
    if result.returncode != 0:
        fail(f"touchctl {' '.join(args)} failed ({result.returncode}): {result.stderr}")
    return result.stdout


def detected(binary, flash):
    """'FW version' and 'Checksum' as touchctl detect reports them."""
    lines = touchctl(binary, flash, "detect").splitlines()
    fields = dict(line.split(": ", 1) for line in lines if ": " in line)
    return fields["FW version"], fields["Checksum"]


def stored(binary, flash, name):
    entries = json.loads(touchctl(binary, flash, "get", name, "--json"))["entries"]
    return entries[0]["value"]


# --- the walk ---------------------------------------------------------------------------------

def walk(window, program, touchctl_binary, flash):
    window.attach()
    frame_title = window.wait("the main window", lambda: [a.name for a in window.all("frame")])
    print(f"window: {frame_title}")

    # Auto Detect; the page unlocks, and the identity beside its captions is the flash's.
    window.press("push button", "Auto Detect")
    window.wait("Apply enabled after Auto Detect",
                lambda: window.enabled(window.showing("push button", "Apply")))
    version, checksum = detected(touchctl_binary, flash)
    shown_version = window.wait("the firmware version", lambda: window.labelled("FW version :"))
    shown_checksum = window.wait("the checksum", lambda: window.labelled("CheckSum :"))
    if shown_version != version:
        fail(f"the window shows version {shown_version!r}, the controller holds {version!r}")
    if shown_checksum != checksum:
        fail(f"the window shows checksum {shown_checksum!r}, the controller's is {checksum!r}")
    print(f"version {shown_version}, checksum {shown_checksum}")

    # The slider, moved through its value; the value beside it follows.
    slider = window.showing("slider", SLIDER)
    value = slider.queryValue()
    before = stored(touchctl_binary, flash, SLIDER)
    if int(value.currentValue) != before:
        fail(f"the {SLIDER} slider shows {value.currentValue}, the controller holds {before}")
    wanted = before + 17 if before + 17 <= value.maximumValue else before - 17
    value.currentValue = wanted
    field = window.showing("text", f"{SLIDER} value")
    window.wait(f"{wanted} in {SLIDER!r} value",
                lambda: field.queryText().getText(0, -1) == str(wanted))

    # Apply writes it to the controller.
    window.press("push button", "Apply")
    window.wait("Apply's finish message",
                lambda: program.said("Update firmware parameters finish !"))
    after = stored(touchctl_binary, flash, SLIDER)
    if after != wanted:
        fail(f"after Apply the controller holds {SLIDER} {after}, the slider said {wanted}")
    print(f"{SLIDER}: {before} -> {after}")

    # The update, with an image of this controller's program and parameters in which the
    # slider's byte differs: Connect restarts the controller into its boot loader, the button
    # turns into "Update Firmware", and the update puts the image into the flash.
    image, updated = firmware_image(touchctl_binary, flash, wanted)
    path = window.showing("text", "Full binary file (*.bin) path")
    path.queryEditableText().setTextContents(image)
    window.wait("the image's path in its field",
                lambda: path.queryText().getText(0, -1) == image)
    window.press("push button", "Connect")
    window.wait("the 'Update Firmware' button",
                lambda: [a for a in window.all("push button", "Update Firmware")
                         if a.getState().contains(window.pyatspi.STATE_SHOWING)])
    window.press("push button", "Update Firmware")
    window.wait("the update's finish message", lambda: program.said("Update firmware finish !"),
                UPDATE_SECONDS)
    with open(image, "rb") as written, open(flash, "rb") as held:
        # The words at the end are the ones the new firmware computes for itself.
        written, held = written.read()[:CHECKSUM_WORDS], held.read()[:CHECKSUM_WORDS]
    if written != held:
        differ = [hex(i) for i in range(min(len(written), len(held))) if written[i] != held[i]]
        fail(f"after the update the simulated controller's flash ({len(held)} bytes) is not "
             f"the image ({len(written)} bytes); they differ at {differ[:8]}")
    after_update = stored(touchctl_binary, flash, SLIDER)
    if after_update != updated:
        fail(f"after the update the controller holds {SLIDER} {after_update}, the image "
             f"{updated}")

    # Auto Detect once more: the window reads the new firmware's parameters.
    window.press("push button", "Auto Detect")
    window.wait(f"the {SLIDER} slider at {updated} after the update",
                lambda: int(window.showing("slider", SLIDER).queryValue().currentValue)
                == updated)
    print(f"updated; {SLIDER} {after_update}")


# The pages of the standard view, and those only the engineering view shows.
END_USER_PAGES = {"General", "Performance Config", "Second Display"}
ENGINEERING_PAGES = {"Sensor Config / Y location", "Sensor Config / X location",
                     "Switch / FW version"}
# Controls that stand on the engineering pages alone.
ENGINEERING_CONTROLS = [("push button", "Read All Bank"), ("check box", "Protocol trace")]
# A control that stands on each of them alone.
PAGE_MARKS = {"General": ("push button", "Calibration"),
              "Performance Config": ("push button", "Auto Detect"),
              "Second Display": ("push button", "Map touch to a screen…")}


def walk_pages(window, program):
    """In the standard view neither the page-tab list, its tabs' actions, nor Ctrl+Tab and
    Ctrl+Shift+Tab reach a page the view leaves out."""
    window.attach()
    window.wait("the main window", lambda: [a.name for a in window.all("frame")])
    pyatspi = window.pyatspi
    tabs = window.wait("the page tabs", lambda: window.all("page tab"))
    names = {tab.name for tab in tabs}
    if names != END_USER_PAGES:
        fail(f"the page-tab list offers {sorted(names)}, the standard view's pages are "
             f"{sorted(END_USER_PAGES)}")

    def selected():
        """The page on screen, told by a control that stands on it alone."""
        chosen = [page for page, (role, name) in PAGE_MARKS.items()
                  if any(a.getState().contains(pyatspi.STATE_SHOWING)
                         for a in window.all(role, name))]
        return chosen[0] if len(chosen) == 1 else None

    def check_nothing_hidden_shows(after):
        for role, name in ENGINEERING_CONTROLS:
            shown = [a for a in window.all(role, name)
                     if a.getState().contains(pyatspi.STATE_SHOWING)]
            if shown:
                fail(f"after {after} the engineering page's {role} {name!r} is on screen")
        now = {t.name for t in window.all("page tab")}
        if now & ENGINEERING_PAGES:
            fail(f"after {after} the page-tab list offers {sorted(now & ENGINEERING_PAGES)}")

    # Every page tab's action, twice round: each shows its own page and nothing hidden.
    seen = [window.wait("a page on screen", selected)]
    for _ in range(2):
        for tab in window.all("page tab"):
            action = tab.queryAction()
            for i in range(action.nActions):
                action.doAction(i)
                shown = window.wait(f"the page {tab.name!r} after its tab's action",
                                    lambda: selected() if selected() == tab.name else None)
                check_nothing_hidden_shows(f"the action {action.getName(i)!r} of {tab.name!r}")
                seen.append(shown)
    if set(seen) != END_USER_PAGES:
        fail(f"the page tabs' actions went through {seen}, not through every page of the view")
    print(f"the page tabs' actions went through {' -> '.join(seen)}")

    # Ctrl+Tab and Ctrl+Shift+Tab as the X server's keyboard gives them (XTest, through the
    # accessibility bus's device controller) to the window the window manager made active.
    window.wait("the window to be active", lambda: [
        a for a in window.all("frame") if a.getState().contains(pyatspi.STATE_ACTIVE)])
    for keys, mask in (("Ctrl+Tab", CONTROL_MASK), ("Ctrl+Shift+Tab", CONTROL_MASK | SHIFT_MASK)):
        walked = [selected()]
        for _ in range(2 * len(END_USER_PAGES)):
            before = walked[-1]
            pyatspi.Registry.generateKeyboardEvent(mask, None, pyatspi.KEY_LOCKMODIFIERS)
            pyatspi.Registry.generateKeyboardEvent(XK_TAB, None, pyatspi.KEY_SYM)
            pyatspi.Registry.generateKeyboardEvent(mask, None, pyatspi.KEY_UNLOCKMODIFIERS)
            walked.append(window.wait(f"another page after {keys}",
                                      lambda: selected() if selected() not in (None, before)
                                      else None))
            check_nothing_hidden_shows(keys)
        if set(walked) != END_USER_PAGES:
            fail(f"{keys} went through {walked}, not through every page of the view")
        print(f"{keys} went through {' -> '.join(walked)}")


def firmware_image(binary, flash, current):
    """An image of the controller's program and its parameters with the slider's byte
    changed, made by touchctl; returns its path and the slider's value in it."""
    directory = os.path.dirname(flash)
    program, parameters = os.path.join(directory, "prog.FW"), os.path.join(directory, "p.par")
    image = os.path.join(directory, "update.bin")
    # The whole flash as the program file: generate takes what lies beyond the parameter
    # area from it too, so the image differs from the flash in the parameters only.
    with open(flash, "rb") as held, open(program, "wb") as out:
        out.write(held.read())
    touchctl(binary, flash, "read", "-o", parameters)
    updated = current + 1 if current < 250 else current - 1
    with open(parameters, "r+b") as par:
        par.seek(SLIDER_BYTE)
        par.write(bytes([updated]))
    result = subprocess.run([binary, "generate", program, parameters, "-o", image],
                            capture_output=True, text=True, timeout=STEP_SECONDS)
    if result.returncode != 0:
        fail(f"touchctl generate failed: {result.stderr}")
    return image, updated


def main():
    if len(sys.argv) not in (3, 4) or sys.argv[3:] not in ([], ["update"], ["pages"]):
        print(__doc__.splitlines()[-1], file=sys.stderr)
        return 2
    utility, touchctl_binary = sys.argv[1], sys.argv[2]
    pages = sys.argv[3:] == ["pages"]
    cleanup = []
    status = 1
    try:
        with tempfile.TemporaryDirectory(prefix="touch-a11y-") as directory:
            flash = os.path.join(directory, "flash.bin")
            server, display = start_xvfb()
            cleanup.append(server)
            env = dict(os.environ, DISPLAY=display,
                       XDG_RUNTIME_DIR=directory, XDG_STATE_HOME=os.path.join(directory, "state"))
            if pages:
                cleanup.append(start_window_manager(display))
            bus, address = start_session_bus(env)
            cleanup.append(bus)
            env["DBUS_SESSION_BUS_ADDRESS"] = address
            os.environ.update(DISPLAY=display, DBUS_SESSION_BUS_ADDRESS=address,
                              XDG_RUNTIME_DIR=directory)
            pyatspi, desktop = accessibility_desktop()

            program = Program(
                [utility, "--sim", flash, "--print-messages"],
                dict(env, QT_QPA_PLATFORM="xcb", QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1"),
                directory)
            try:
                if pages:
                    walk_pages(Window(pyatspi, desktop, program), program)
                else:
                    walk(Window(pyatspi, desktop, program), program, touchctl_binary, flash)
                status = 0
            finally:
                program.stop()
    except Failure as failure:
        print(f"FAIL: {failure}", file=sys.stderr)
    finally:
        stop_all(cleanup)
    return status


if __name__ == "__main__":
    sys.exit(main())
