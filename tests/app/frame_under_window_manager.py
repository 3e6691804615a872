#!/usr/bin/python3
"""The window's frame on a small screen at a large scale, under a real window manager.

On a 1280 x 800 X server of its own with openbox managing it, each view of
`touch-utility --sim FLASH` is started at QT_SCALE_FACTOR=2 and its whole frame, title bar
included, must lie on the screen: the window manager's frame extents (_NET_FRAME_EXTENTS)
around the client's place on the root window. The test fails, never skips, when the X server
or the window manager does not come up.

Usage: frame_under_window_manager.py TOUCH_UTILITY
"""

import os
import re
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from window_through_accessibility_bus import (  # noqa: E402
    Failure, fail, start_window_manager, start_xvfb, stop_all)

SCREEN = (1280, 800)
SCREEN_SPEC = "1280x800x24"
TITLE = "Zantor & Velmora Touch Utility"
WAIT_SECONDS = 120
# The views by their settings file: standard, compact end-user and engineering.
VIEWS = {"standard": None, "compact": 61834207, "engineering": 5829}


def x(display, *command):
    result = subprocess.run(list(command), capture_output=True, text=True, timeout=60,
                            env=dict(os.environ, DISPLAY=display))
    return result.stdout if result.returncode == 0 else ""


def wait(what, condition, program):
    """Waits for condition() to give a true value, looking again each time the X server
    answered, with a generous deadline."""
    deadline = time.monotonic() + WAIT_SECONDS
    while True:
        value = condition()
        if value:
            return value
        if program.poll() is not None:
            fail(f"touch-utility ended ({program.returncode}) while waiting for {what}")
        if time.monotonic() > deadline:
            fail(f"no {what} within {WAIT_SECONDS} s")
        # xprop/xwininfo round trips pace the loop; no fixed sleep stands in for an event.


def managed_client(display):
    """The client window of ours that the window manager has framed and mapped."""
    clients = re.findall(r"0x[0-9a-f]+", x(display, "xprop", "-root", "_NET_CLIENT_LIST"))
    for client in clients:
        if TITLE not in x(display, "xprop", "-id", client, "_NET_WM_NAME"):
            continue
        extents = re.findall(r"\d+", x(display, "xprop", "-id", client, "_NET_FRAME_EXTENTS")
                             .partition("=")[2])
        info = x(display, "xwininfo", "-id", client)
        if len(extents) == 4 and "IsViewable" in info:
            return client, [int(e) for e in extents], info
    return None


def frame_of(info, extents):
    """left, top, right, bottom of the frame: the client's place on the root window grown
    by the frame extents (left, right, top, bottom)."""
    field = lambda name: int(re.search(name + r":\s+(-?\d+)", info).group(1))
    left, top = field("Absolute upper-left X"), field("Absolute upper-left Y")
    width, height = field("Width"), field("Height")
    return (left - extents[0], top - extents[2], left + width + extents[1],
            top + height + extents[3])


def check_view(utility, display, directory, view, user_type):
    folder = os.path.join(directory, view)
    os.makedirs(folder)
    if user_type is not None:
        with open(os.path.join(folder, "VELPara.ini"), "w") as settings:
            settings.write(f"[GENERAL]\r\nUSER_TYPE={user_type}\r\n")
    env = dict(os.environ, DISPLAY=display, QT_QPA_PLATFORM="xcb", QT_SCALE_FACTOR="2",
               XDG_RUNTIME_DIR=directory, XDG_STATE_HOME=os.path.join(directory, "state"))
    program = subprocess.Popen([utility, "--sim", os.path.join(folder, "flash.bin"),
                                "--print-messages"], env=env, cwd=folder,
                               stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        seen = []

        def framed_inside():
            found = managed_client(display)
            if not found:
                return None
            _, extents, info = found
            frame = frame_of(info, extents)
            seen[:] = [frame, extents]
            left, top, right, bottom = frame
            inside = left >= 0 and top >= 0 and right <= SCREEN[0] and bottom <= SCREEN[1]
            return frame if inside and extents[2] > 0 else None

        # The window manager may move the window once after mapping it: the frame must come
        # to rest on the screen.
        try:
            frame = wait(f"the {view} view's frame inside the screen", framed_inside, program)
        except Failure as failure:
            if seen:
                fail(f"{failure}: it lies at {seen[0]} (left, top, right, bottom) with frame "
                     f"extents {seen[1]} on the {SCREEN[0]} x {SCREEN[1]} screen")
            raise
        print(f"{view}: frame {frame}")
    finally:
        program.terminate()
        try:
            program.wait(30)
        except subprocess.TimeoutExpired:
            program.kill()
            program.wait()


def main():
    if len(sys.argv) != 2:
        print(__doc__.splitlines()[-1], file=sys.stderr)
        return 2
    utility = sys.argv[1]
    processes = []
    status = 1
    try:
        with tempfile.TemporaryDirectory(prefix="touch-frame-") as directory:
            server, display = start_xvfb(SCREEN_SPEC)
            processes.append(server)
            processes.append(start_window_manager(display))
            for view, user_type in VIEWS.items():
                check_view(utility, display, directory, view, user_type)
            status = 0
    except Failure as failure:
        print(f"FAIL: {failure}", file=sys.stderr)
    finally:
        stop_all(processes)
    return status


if __name__ == "__main__":
    sys.exit(main())
