#!/usr/bin/python3
"""The window as a screen reader sees it: started under a private X server and read from outside
the process through AT-SPI on the session bus that dbus-run-session gives this script.

Usage: dbus-run-session -- atspi_test.py ZERDAN_EXECUTABLE
Exit status 77 (skipped) only when the accessibility bus cannot be reached at all."""

import os
import signal
import subprocess
import sys
import time
import warnings

from outside import Deadline, check, failures, on_alarm, start_xvfb, stop

SKIP = 77
CALL_TIMEOUT_MS = 5000  # a frozen program fails the call instead of hanging the test
WATCHDOG_S = 165  # below the test's timeout in CTest


def start_watchdog(pids):
    """A separate process that ends everything after WATCHDOG_S, even if this one is stuck in a
    call that no signal handler can interrupt."""
    targets = " ".join(["-%d" % pid for pid in pids[:-1]] + [str(pids[-1])])
    return subprocess.Popen(["sh", "-c", "sleep %d; kill -KILL %s 2>/dev/null" %
                             (WATCHDOG_S, targets)], start_new_session=True)


def main(zerdan):
    signal.signal(signal.SIGALRM, on_alarm)
    signal.alarm(150)
    warnings.simplefilter("ignore", DeprecationWarning)  # Qt answers only the older text calls
    try:
        import gi
        gi.require_version("Atspi", "2.0")
        from gi.repository import Atspi, GLib
    except (ImportError, ValueError) as e:
        print("skipped: no AT-SPI bindings (%s)" % e)
        return SKIP
    if not os.environ.get("DBUS_SESSION_BUS_ADDRESS"):
        print("skipped: no session bus")
        return SKIP
    try:
        if Atspi.init() not in (0, 1):
            raise RuntimeError("Atspi.init failed")
        Atspi.set_timeout(CALL_TIMEOUT_MS, 20000)
        Atspi.get_desktop(0).get_child_count()
    except Exception as e:  # the bus did not start
        print("skipped: the accessibility bus cannot start (%s)" % e)
        return SKIP

    events = []
    call_times = []  # seconds each timed AT-SPI call took

    def on_event(event):
        try:
            events.append((event.type, event.source, event.any_data))
        except Exception:
            pass

    listener = Atspi.EventListener.new(on_event)
    for kind in ("object:text-changed:insert", "object:text-changed:delete",
                 "object:state-changed:showing"):
        listener.register(kind)

    context = GLib.MainContext.default()

    def pump(seconds=0.0, until=None):
        end = time.monotonic() + seconds
        while True:
            while context.pending():
                context.iteration(False)
            if until is not None and until():
                return True
            if time.monotonic() >= end:
                return until is None
            time.sleep(0.02)

    xvfb = app_process = watchdog = None
    try:
        xvfb, display_name = start_xvfb(start_new_session=True)
        if xvfb is None:
            raise RuntimeError("Xvfb gave no display number")
        env = dict(os.environ)
        env.update({"DISPLAY": display_name, "QT_QPA_PLATFORM": "xcb",
                    "QT_LINUX_ACCESSIBILITY_ALWAYS_ON": "1", "QT_ACCESSIBILITY": "1",
                    "LANG": "ru_RU.UTF-8", "LANGUAGE": "ru"})
        env.pop("LC_ALL", None)
        env.pop("WAYLAND_DISPLAY", None)
        app_process = subprocess.Popen([zerdan], env=env, start_new_session=True,
                                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        watchdog = start_watchdog([app_process.pid, xvfb.pid, os.getpid()])

        def find_app():
            desktop = Atspi.get_desktop(0)
            for i in range(desktop.get_child_count()):
                child = desktop.get_child_at_index(i)
                if child is not None and child.get_name() == "Zerdan 3.0":
                    return child
            return None

        app = None
        end = time.monotonic() + 40
        while app is None and time.monotonic() < end:
            if app_process.poll() is not None:
                break
            app = find_app()
            if app is None:
                pump(0.2)
        check(app is not None, "the program registers with the accessibility bus")
        if app is None:
            return 1

        def frame_of_app():
            for i in range(app.get_child_count()):
                child = app.get_child_at_index(i)
                if child.get_role() == Atspi.Role.FRAME:
                    return child
            return None

        frame = None
        pump(10, until=lambda: frame_of_app() is not None)
        frame = frame_of_app()
        check(frame is not None, "the window is a frame: %s" % [
            (c.get_role_name(), c.get_name()) for c in
            (app.get_child_at_index(i) for i in range(app.get_child_count()))])
        if frame is None:
            return 1
        check(frame.get_name() == "Zerdan 3.0",
              "the frame carries the title: %r" % frame.get_name())

        def descendants(root, depth=0):
            found = []
            if depth > 8:
                return found
            for i in range(root.get_child_count()):
                child = root.get_child_at_index(i)
                if child is None:
                    continue
                found.append(child)
                found.extend(descendants(child, depth + 1))
            return found

        everything = descendants(frame)
        buttons = {b.get_name(): b for b in everything if b.get_role() == Atspi.Role.PUSH_BUTTON}
        entries = [e for e in everything if e.get_role() in (Atspi.Role.ENTRY, Atspi.Role.TEXT)]
        check(len(buttons) >= 56, "56 keys or more are push buttons: %d" % len(buttons))
        for name in ("один", "ноль", "плюс", "квадратный корень", "равно", "вычислить выражение",
                     "гиперболический котангенс", "о программе", "выход", "смена знака"):
            check(name in buttons, "a key is called %r" % name)
        for english in ("sqrt", "square root", "equals", "one", "plus"):
            check(english not in buttons, "no key is called %r" % english)
        check(len(entries) == 1, "one text entry, the display")
        display = entries[0]
        check(display.get_name() == "экран", "the display is called: %r" % display.get_name())
        check(display.get_description() != "", "the display has a description")
        text = display.get_text_iface()

        def display_text():
            return text.get_text(0, -1)

        def press(name):
            action = buttons[name].get_action_iface()
            names = [action.get_action_name(i) for i in range(action.get_n_actions())]
            index = names.index("Press") if "Press" in names else 0
            return action.do_action(index)

        def inserted(expected):
            return any(kind.startswith("object:text-changed:insert") and
                       source.get_name() == "экран" and data == expected
                       for kind, source, data in events)

        events.clear()
        check(press("один"), "a key is pressed through the action interface")
        check(pump(10, until=lambda: display_text() == "1"), "the display then reads 1")
        check(pump(5, until=lambda: inserted("1")), "listeners hear the text inserted")
        press("семь")
        check(pump(10, until=lambda: display_text() == "17"), "a second key appends")
        check(pump(5, until=lambda: inserted("17")), "listeners hear the new text")

        events.clear()
        press("плюс")
        check(pump(10, until=lambda: display_text() == ""), "an operation key empties the display")

        def shown_notification(words):
            for kind, source, data in events:
                try:
                    if (kind.startswith("object:state-changed:showing") and
                            source.get_role() == Atspi.Role.NOTIFICATION and
                            words in source.get_name()):
                        return source
                except GLib.GError:
                    pass
            return None

        check(pump(5, until=lambda: shown_notification("плюс") is not None),
              "listeners are shown a notification of the operation that waits")
        note = shown_notification("плюс")
        if note is not None:
            check(note.get_parent().get_role() == Atspi.Role.STATUS_BAR,
                  "the notification sits in a status bar")
        check(display.get_description() != "" and "плюс" not in display.get_description(),
              "the display keeps its own description")

        # The queries a screen reader makes when the user moves by word or sentence.
        press("семь")
        pump(10, until=lambda: display_text() == "7")
        started = time.monotonic()
        length = text.get_character_count()
        # Each call fails after CALL_TIMEOUT_MS if the program stops answering.
        for offset in range(0, length + 2):
            for boundary in (Atspi.TextBoundaryType.CHAR, Atspi.TextBoundaryType.WORD_START,
                             Atspi.TextBoundaryType.WORD_END, Atspi.TextBoundaryType.SENTENCE_START,
                             Atspi.TextBoundaryType.SENTENCE_END, Atspi.TextBoundaryType.LINE_START,
                             Atspi.TextBoundaryType.LINE_END):
                for query in (text.get_text_at_offset, text.get_text_before_offset,
                              text.get_text_after_offset):
                    call_started = time.monotonic()
                    query(offset, boundary)
                    call_times.append(time.monotonic() - call_started)
        word = text.get_text_at_offset(length, Atspi.TextBoundaryType.WORD_START)
        check(word.content == "7", "the word at the end of the text: %r" % word.content)
        sentence = text.get_text_at_offset(length, Atspi.TextBoundaryType.SENTENCE_START)
        check(sentence.content == "7", "the sentence at the end: %r" % sentence.content)
        check(time.monotonic() - started < 30, "every text query answered")
        press("семь")
        press("один")
        pump(10, until=lambda: display_text() == "771")
        runs = [text.get_attribute_run(offset, False) for offset in range(0, 3)]
        check(all((run.start_offset, run.end_offset) == (0, 3) for run in runs),
              "one attribute run covers the whole text, the last character included")


        # The About box informs, a failure alerts; both are modal, and closing one gives the
        # window back.
        def box_of(role):
            for i in range(app.get_child_count()):
                try:
                    child = app.get_child_at_index(i)
                    if child is not None and child.get_role() == role:
                        return child
                except GLib.GError:
                    pass  # a box that closed while we asked about it
            return None

        for key, role, caption in (("о программе", Atspi.Role.DIALOG, "О программе"),
                                   ("вычислить выражение", Atspi.Role.ALERT,
                                    "Ошибка в расчёте")):
            if role == Atspi.Role.ALERT:
                press("очистить")
                pump(10, until=lambda: display_text() == "")
                display.get_editable_text_iface().insert_text(0, "7/", 2)
                pump(10, until=lambda: display_text() == "7/")
            press(key)
            check(pump(10, until=lambda: box_of(role) is not None),
                  "%s opens a box of role %s" % (key, role.value_nick))
            box = box_of(role)
            if box is None:
                continue
            states = box.get_state_set()
            check(states.contains(Atspi.StateType.MODAL), "the box is modal")
            check(box.get_name() == caption, "the box carries its caption: %r" % box.get_name())
            ok = [b for b in descendants(box) if b.get_role() == Atspi.Role.PUSH_BUTTON]
            check(len(ok) == 1, "the box has one button")
            if ok:
                ok[0].get_action_iface().do_action(0)
            check(pump(10, until=lambda: box_of(role) is None), "the box closes")
        press("очистить")
        check(pump(10, until=lambda: display_text() == ""), "the window answers after the box")

        # The screen area of every character of a long display, asked the way a reader asks
        # for a range; a frozen program fails the call after CALL_TIMEOUT_MS (a hang guard).
        long_text = "".join(str(i % 10) for i in range(20000))
        display.get_editable_text_iface().insert_text(0, long_text, len(long_text))
        check(pump(10, until=lambda: text.get_character_count() == 20000),
              "the display takes 20,000 characters")
        started = time.monotonic()
        area = text.get_range_extents(0, 20000, Atspi.CoordType.SCREEN)
        whole_range = time.monotonic() - started
        check(area.width > 20000 * 5, "the whole range has an area: %d wide" % area.width)
        print("range extents over 20,000 characters: %.1f ms" % (whole_range * 1000))
        slowest = max([whole_range] + call_times)
        print("slowest AT-SPI answer in this run: %.1f ms" % (slowest * 1000))
        check(app_process.poll() is None, "the program is still running")
    except Deadline as e:
        check(False, str(e))
    except Exception as e:
        import traceback
        traceback.print_exc()
        check(False, "unexpected %s: %s" % (type(e).__name__, e))
    finally:
        signal.alarm(0)
        stop(app_process)
        stop(xvfb)
        stop(watchdog)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1]))
