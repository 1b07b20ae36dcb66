#!/usr/bin/python3
"""The window under a real X11 window manager (openbox) and under none, on a private X server,
driven from outside as a user drives it: pointer and keys through XTest, what is on the screen
read back from the server.

Under openbox: a title drag moves the window exactly as far as the pointer, by 1-pixel and by
10-pixel steps; the title keeps its active colours through the move; a message box opens centred
over the window, frame included; after it closes the window has the keyboard; a drag on the title
of a maximised window restores it under the pointer, at the same place along the title. Under no
window manager: a drag still moves the window exactly, and the keyboard comes back after a box.

Usage: window_manager_test.py ZERDAN_EXECUTABLE [MANAGER_COMMAND ...]
The same checks run by hand under other managers when their commands are given, each as one
argument ("mutter --x11 --replace", "kwin_x11 --replace", "xfwm4"), instead of openbox.
Exit status 77 (skipped) only when the X server cannot start at all."""

import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time

from outside import Deadline, check, failures, on_alarm, start_xvfb, stop, wait_for

SKIP = 77
WATCHDOG_S = 170  # below the test's timeout in CTest
TITLE = "Zerdan 3.0"
ABOUT_TITLE = "О программе"
# Where things are inside the window (its own layout): the one-pixel edge, the 24-pixel title
# bar, the display 8 pixels into the 41-pixel top panel, and the keypad's "About" key.
EDGE, BAR = 1, 24
DISPLAY_RECT = (EDGE + 8, EDGE + BAR + 8, 361, 28)
ABOUT_KEY = (EDGE + 8 + 36, EDGE + BAR + 41 + 248 + 16)
BUTTONS_WIDTH = 3 * 30

figures = []


def figure(text):
    figures.append(text)
    print("     " + text, flush=True)


def start_watchdog():
    """Ends this script's process group, which it made its own, children and all, after
    WATCHDOG_S, even if it is stuck in a call no signal handler can interrupt."""
    return subprocess.Popen(["sh", "-c", "sleep %d; kill -KILL -%d 2>/dev/null" %
                             (WATCHDOG_S, os.getpgrp())], stdout=subprocess.DEVNULL,
                            stderr=subprocess.DEVNULL, start_new_session=True)


def stop_watchdog(watchdog):
    """The watchdog's shell and its sleep, so that nothing holds the test's output open."""
    try:
        os.killpg(watchdog.pid, signal.SIGKILL)
    except ProcessLookupError:
        pass
    watchdog.wait()


class Session:
    """One X server, optionally a window manager, and the calculator on it."""

    def __init__(self, zerdan, manager, home):
        from Xlib import X, Xatom, XK, display
        from Xlib.ext import xtest
        self.X, self.Xatom, self.XK, self.xtest = X, Xatom, XK, xtest
        self.zerdan, self.manager, self.home = zerdan, manager, home
        self.xvfb, self.name = start_xvfb()
        self.wm = self.app = None
        if self.xvfb is None:
            return
        self.d = display.Display(self.name)
        self.root = self.d.screen().root
        self.atom = lambda name: self.d.intern_atom(name)

    def env(self):
        env = dict(os.environ, DISPLAY=self.name, QT_QPA_PLATFORM="xcb", HOME=self.home,
                   XDG_CONFIG_HOME=os.path.join(self.home, "config"),
                   XDG_RUNTIME_DIR=self.home)
        for name in ("WAYLAND_DISPLAY", "QT_SCALE_FACTOR", "QT_SCREEN_SCALE_FACTORS"):
            env.pop(name, None)
        return env

    def start(self):
        if self.manager:
            self.wm = subprocess.Popen(self.manager.split(), env=self.env(),
                                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            check_atom = self.atom("_NET_SUPPORTING_WM_CHECK")
            if not check(wait_for(lambda: self.root.get_full_property(check_atom, 0), 60),
                         "%s manages the screen" % self.manager):
                return False
        self.app = subprocess.Popen([self.zerdan], env=self.env(), stdout=subprocess.DEVNULL)
        self.window = wait_for(lambda: self.find(TITLE), 30)
        if not check(self.window is not None, "the window appears"):
            return False
        return check(wait_for(lambda: self.focus() == self.window.id, 10),
                     "the window has the keyboard at start")

    def stop(self):
        stop(self.app)
        stop(self.wm)
        if self.xvfb is not None:
            self.d.close()
        stop(self.xvfb)

    # ---- reading the server ----

    def title_of(self, window):
        try:
            name = window.get_full_property(self.atom("_NET_WM_NAME"), self.atom("UTF8_STRING"))
            return name.value.decode("utf-8") if name else None
        except Exception:
            return None

    def viewable(self, window):
        try:
            return window.get_attributes().map_state == self.X.IsViewable
        except Exception:
            return False

    def find(self, title):
        """The client window, viewable, whose title is `title`."""
        def walk(window, depth):
            try:
                children = window.query_tree().children
            except Exception:
                return None
            for child in children:
                if self.title_of(child) == title and self.viewable(child):
                    return child
                if depth < 2:
                    found = walk(child, depth + 1)
                    if found is not None:
                        return found
            return None
        return walk(self.root, 0)

    def rect(self, window):
        """The window's inside on the screen: left, top, width, height."""
        g = window.get_geometry()
        at = window.translate_coords(self.root, 0, 0)
        return (-at.x, -at.y, g.width, g.height)

    def frame_extents(self, window):
        p = window.get_full_property(self.atom("_NET_FRAME_EXTENTS"), self.Xatom.CARDINAL)
        return tuple(p.value) if p and len(p.value) == 4 else None  # left, right, top, bottom

    def watch_focus(self):
        """From now on, keyboard_grabbed() tells whether a grab took the window's keyboard."""
        self.window.change_attributes(event_mask=self.X.FocusChangeMask)
        self.d.sync()
        while self.d.pending_events():
            self.d.next_event()

    def keyboard_grabbed(self):
        while self.d.pending_events():
            event = self.d.next_event()
            if event.type == self.X.FocusOut and event.mode == self.X.NotifyGrab:
                return True
        return False

    def focus(self):
        f = self.d.get_input_focus().focus
        return f.id if hasattr(f, "id") else f

    def states(self, window):
        p = window.get_full_property(self.atom("_NET_WM_STATE"), self.Xatom.ATOM)
        return set(p.value) if p else set()

    def maximised(self, window):
        return {self.atom("_NET_WM_STATE_MAXIMIZED_VERT"),
                self.atom("_NET_WM_STATE_MAXIMIZED_HORZ")} <= self.states(window)

    def pixels(self, x, y, w, h):
        image = self.root.get_image(x, y, w, h, self.X.ZPixmap, 0xffffffff)
        return bytes(image.data)

    def pixel(self, x, y):
        data = self.pixels(x, y, 1, 1)
        return (data[2], data[1], data[0])

    # ---- acting as the user ----

    def pointer(self, x, y):
        self.xtest.fake_input(self.d, self.X.MotionNotify, x=x, y=y)
        self.d.sync()

    def button(self, down):
        self.xtest.fake_input(self.d, self.X.ButtonPress if down else self.X.ButtonRelease, 1)
        self.d.sync()

    def click(self, x, y):
        self.pointer(x, y)
        time.sleep(0.05)
        self.button(True)
        time.sleep(0.05)
        self.button(False)

    def key(self, name):
        code = self.d.keysym_to_keycode(self.XK.string_to_keysym(name))
        self.xtest.fake_input(self.d, self.X.KeyPress, code)
        self.xtest.fake_input(self.d, self.X.KeyRelease, code)
        self.d.sync()


# ---- the checks ----


def drag(s, what, steps, start=(120, 12)):
    """Drags the title by `steps` (dx, dy); after every step the window must have moved exactly
    as far as the pointer in all. Gives the largest miss in pixels."""
    x0, y0, _, _ = s.rect(s.window)
    px, py = x0 + start[0], y0 + start[1]
    s.pointer(px, py)
    time.sleep(0.1)
    s.watch_focus()
    s.button(True)
    worst = 0
    moved_x = moved_y = 0
    try:
        for dx, dy in steps:
            moved_x += dx
            moved_y += dy
            s.pointer(px + moved_x, py + moved_y)
            want = (x0 + moved_x, y0 + moved_y)
            at = wait_for(lambda: s.rect(s.window)[:2] == want and want, 2) or s.rect(s.window)[:2]
            worst = max(worst, abs(at[0] - want[0]), abs(at[1] - want[1]))
            if moved_x == dx and moved_y == dy:
                # The first step hands the move to the manager: its grab of the keyboard (openbox
                # takes it) says it has the move, and so the next motion.
                wait_for(lambda: s.keyboard_grabbed(), 1)
    finally:
        s.button(False)
    figure("%s: pointer moved %+d,%+d; largest miss of the window %d px" %
           (what, moved_x, moved_y, worst))
    check(worst == 0, "%s: the window follows the pointer exactly from the first pixel" % what)


def title_keeps_colours(s):
    """The title's colour beside the caption buttons, where the gradient ends, during a move."""
    x0, y0, w, _ = s.rect(s.window)
    spot = lambda: (s.rect(s.window)[0] + w - EDGE - BUTTONS_WIDTH - 4,
                    s.rect(s.window)[1] + EDGE + 4)
    before = s.pixel(*spot())
    s.pointer(x0 + 120, y0 + 12)
    time.sleep(0.1)
    s.button(True)
    seen = set()
    try:
        for i in range(1, 16):
            s.pointer(x0 + 120 + 2 * i, y0 + 12 + i)
            wait_for(lambda: s.rect(s.window)[:2] == (x0 + 2 * i, y0 + i), 2)
            # Give the window time to repaint, as it would on losing the keyboard.
            time.sleep(0.03)
            seen.add(s.pixel(*spot()))
    finally:
        s.button(False)
    figure("title end colour before the move %s, during it %s" % (before, sorted(seen)))
    check(seen == {before}, "the title keeps its active colours through the move")


def box_centred(s):
    x, y, w, h = s.rect(s.window)
    s.click(x + ABOUT_KEY[0], y + ABOUT_KEY[1])
    box = wait_for(lambda: s.find(ABOUT_TITLE), 10)
    if not check(box is not None, "the About box opens"):
        return None
    extents = wait_for(lambda: s.frame_extents(box), 5) or (0, 0, 0, 0)
    left, right, top, bottom = extents
    # Wait for the box to settle where it stays.
    last = None
    for _ in range(20):
        now = s.rect(box)
        if now == last:
            break
        last = now
        time.sleep(0.05)
    bx, by, bw, bh = s.rect(box)
    frame_cx2 = 2 * (bx - left) + bw + left + right  # twice the centre, to stay in integers
    frame_cy2 = 2 * (by - top) + bh + top + bottom
    dx2, dy2 = frame_cx2 - (2 * x + w), frame_cy2 - (2 * y + h)
    figure("box frame %dx%d (frame %d,%d,%d,%d) centre off the window's by %+.1f,%+.1f px" %
           (bw + left + right, bh + top + bottom, left, right, top, bottom, dx2 / 2, dy2 / 2))
    check(abs(dx2) <= 1 and abs(dy2) <= 1, "the box opens centred over the window, frame included")
    return box


def keyboard_back(s, box, what):
    """Return closes the box; then the window has the keyboard and typing reaches the display."""
    check(wait_for(lambda: s.focus() == box.id or s.focus() in s.ancestors_of(box), 5),
          "%s: the box has the keyboard" % what)
    s.key("Return")
    check(wait_for(lambda: not s.viewable(box), 5), "%s: Return closes the box" % what)
    check(wait_for(lambda: s.focus() == s.window.id, 5),
          "%s: the window has the keyboard again after the box" % what)
    x, y, _, _ = s.rect(s.window)
    area = (x + DISPLAY_RECT[0], y + DISPLAY_RECT[1], DISPLAY_RECT[2], DISPLAY_RECT[3])
    before = s.pixels(*area)
    s.key("7")
    check(wait_for(lambda: s.pixels(*area) != before, 5),
          "%s: a typed digit shows in the display" % what)


def maximised_drag(s):
    x, y, w, h = s.rect(s.window)
    # A double click on the title maximises the window.
    s.pointer(x + 150, y + 12)
    time.sleep(0.1)
    for _ in range(2):
        s.button(True)
        s.button(False)
        time.sleep(0.05)
    screen = s.d.screen()
    full = (0, 0, screen.width_in_pixels, screen.height_in_pixels)
    if not check(wait_for(lambda: s.maximised(s.window) and s.rect(s.window) == full, 5),
                 "a double click on the title maximises the window"):
        return
    press = (600, 12)
    s.pointer(*press)
    time.sleep(0.1)
    s.button(True)
    try:
        end = (press[0], press[1] + 40)
        for i in range(1, 5):
            s.pointer(press[0], press[1] + 10 * i)
            time.sleep(0.03)
        restored = wait_for(lambda: not s.maximised(s.window) and
                            s.rect(s.window)[2:] == (w, h) and
                            s.rect(s.window)[1] == end[1] - press[1], 5)
        rx, ry, rw, rh = s.rect(s.window)
    finally:
        s.button(False)
    along_before = press[0] / full[2]
    along_after = (end[0] - rx) / rw
    figure("maximised drag: pointer at %.3f of the title before, %.3f after (%+.1f px); %d px "
           "below its top before and after %d" % (along_before, along_after,
                                                  (along_after - along_before) * rw,
                                                  press[1], end[1] - ry))
    check(restored, "dragging the maximised window restores it to its size under the pointer")
    check(abs(along_after - along_before) * rw <= 1 and end[1] - ry == press[1],
          "the pointer keeps its place on the title")


def main(zerdan, managers):
    signal.signal(signal.SIGALRM, on_alarm)
    signal.alarm(WATCHDOG_S - 10)
    try:
        import Xlib  # noqa: F401
    except ImportError:
        print("FAIL python3-xlib is missing (scripts/install-deps.sh installs it)")
        return 1
    if shutil.which("Xvfb") is None:
        print("skipped: no Xvfb")
        return SKIP
    started = time.monotonic()
    os.setpgid(0, 0)
    watchdog = start_watchdog()
    home = tempfile.mkdtemp(prefix="zerdan-wm-")
    try:
        Session.ancestors_of = lambda self, w: ancestors(self, w)
        for manager in managers:
            name = manager.split()[0]
            s = Session(zerdan, manager, home)
            if s.xvfb is None:
                print("skipped: the X server cannot start")
                return SKIP
            try:
                if shutil.which(name) is None:
                    check(False, "%s is installed (scripts/install-deps.sh installs openbox)" % name)
                elif s.start():
                    drag(s, name + ", 1-pixel steps",
                         [(1, 0)] * 30 + [(0, 1)] * 10 + [(-1, -1)] * 5)
                    drag(s, name + ", 10-pixel steps", [(10, 5)] * 6 + [(-10, 0)] * 2)
                    title_keeps_colours(s)
                    box = box_centred(s)
                    if box is not None:
                        keyboard_back(s, box, name)
                    maximised_drag(s)
            finally:
                s.stop()
        s = Session(zerdan, None, home)
        try:
            if s.xvfb is not None and s.start():
                drag(s, "no window manager, 1-pixel steps", [(1, 1)] * 20)
                box = box_centred(s)
                if box is not None:
                    keyboard_back(s, box, "no window manager")
        finally:
            s.stop()
    except Deadline as e:
        check(False, str(e))
    finally:
        shutil.rmtree(home, ignore_errors=True)
        stop_watchdog(watchdog)
    print("ran in %.1f s" % (time.monotonic() - started))
    for line in figures:
        print("figure: " + line)
    print("%d failed" % len(failures) if failures else "all passed", flush=True)
    return 1 if failures else 0


def ancestors(s, window):
    """The window's parents up to the root: a window manager's frames."""
    found = []
    try:
        w = window.query_tree().parent
        while w and w.id != s.root.id:
            found.append(w.id)
            w = w.query_tree().parent
    except Exception:
        pass
    return found


if __name__ == "__main__":
    sys.exit(main(sys.argv[1], sys.argv[2:] or ["openbox"]))
