#!/usr/bin/python3
"""The window with a real screen reader: Orca from Debian, on a private X server with openbox, a
private session bus and accessibility bus, and a speech server that plays into libao's null
driver. Keys are pressed through XTest as a person presses them (modifiers down, key tapped,
modifiers up), and what Orca says is read from its debug log, its "SPEECH OUTPUT" lines.

Usage: screen_reader_test.py ZERDAN_EXECUTABLE [LOCALE]
LOCALE is the program's and Orca's locale, ru_RU.UTF-8 unless given.
Exit status 77 (skipped) only when the session bus or Orca cannot start at all."""

import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import time

from outside import check, failures, read_line, start_xvfb, wait_for

SKIP = 77
WATCHDOG_S = 170  # below the test's timeout in CTest
STEP_TIMEOUT_S = 15  # a step whose words never come fails after this long
LOG_POLL_S = 0.05  # Orca's log is read whole at each look

# What the program says, in its own words (Russian whatever the locale).
DISPLAY_DESCRIPTION = "Вводимое число или последний результат"

# One row a step: its name, the keys (see press()), the words that must each be heard exactly once
# and in this order, and words that must not be heard at all. A word is heard when an utterance
# holds it as a whole phrase.
STEPS = [
    ("F6 reaches the key 1", "F6", ["один", "Цифра; строка 1, столбец 1"], []),
    ("Space on 1 says the display", "space", ["1"], []),
    ("arrows name keys, short, with their place", "Right Right Right",
     ["плюс", "Сложение; строка 1, столбец 4"], ["Дописывает"]),
    ("+ from the keypad says the waiting operation", "space", ["Выбрана операция: плюс"], []),
    ("C from the keypad says the display is empty", "Left Left Left Down Down Down Down space",
     ["очистить", "Экран пуст"], []),
    ("Escape leaves the keypad", "Escape", ["экран", DISPLAY_DESCRIPTION], []),
    ("Escape in the display clears it", "Escape", ["Экран пуст"], []),
    ("typing is echoed", "type:2+3*4", [], []),
    ("pars from the keypad says the result", "F6 Down space", ["14"], []),
    ("Return in the display reads the result once", "Escape type:+3 Return", ["17"], []),
    ("Escape back to the display says the value, then what the display is", "F6 Escape",
     ["17", DISPLAY_DESCRIPTION], []),
    ("where-am-I says the value and the description", "KP_Enter", ["17", DISPLAY_DESCRIPTION],
     []),
    ("a click on a key says the display", "click:пять", ["175"], []),
    ("7/0 and Return: the error box, its text once", "Escape type:7/0 Return",
     ["Ошибка в расчёте", "Неправильное выражение!"], []),
    ("the box closes, the display comes back", "Return", ["7/0", DISPLAY_DESCRIPTION], []),
    ("About: an information box, its text once", "F6 Down Down space",
     ["О программе", "Дата выпуска: 14.08.2003"], []),
    ("the About box closes, its key comes back", "Return",
     ["Показывает сведения о программе; строка 7, столбцы 1–2"], []),
    ("back to the display", "Escape", [DISPLAY_DESCRIPTION], []),
    ("Alt+Space opens the window menu on its first entry", "Alt+space",
     ["Меню окна", "Переместить", "пункт меню, 2 из 6"], []),
    ("Down names the next entry", "Down", ["Размер", "пункт меню, 3 из 6"], []),
    ("Move says what the arrows do", "Up Return",
     ["Перемещение окна: стрелки двигают окно, с Ctrl"], []),
    ("Move ends", "Right Down Return", ["Окно перемещено"], []),
    ("a right click on the title opens the menu", "rightclick:title",
     ["Меню окна", "Переместить", "пункт меню, 2 из 6"], []),
    ("Size says what the arrows do", "Down Return", ["Размер окна: первая стрелка"], []),
    ("Size is cancelled", "Left Escape", ["Размер не изменён"], []),
]

# What the log must say about the boxes' roles: failures alert, the About box informs.
ROLES_PRESENT = ["[alert | Ошибка в расчёте]", "[dialog | О программе]"]
ROLES_ABSENT = ["[alert | О программе]"]

class Session:
    """Everything the test starts, stopped again by stop() or by the watchdog."""

    def __init__(self, locale_name):
        self.root = tempfile.mkdtemp(prefix="zerdan-screen-reader-")
        self.home = os.path.join(self.root, "home")
        self.runtime = os.path.join(self.root, "run")
        os.makedirs(os.path.join(self.home, ".config"))
        os.makedirs(self.runtime, mode=0o700)
        self.log_path = os.path.join(self.root, "orca.log")
        self.processes = []
        self.env = {
            "PATH": os.environ.get("PATH", "/usr/bin:/bin"),
            "HOME": self.home,
            "XDG_CONFIG_HOME": os.path.join(self.home, ".config"),
            "XDG_DATA_HOME": os.path.join(self.home, ".local", "share"),
            "XDG_CACHE_HOME": os.path.join(self.home, ".cache"),
            "XDG_RUNTIME_DIR": self.runtime,
            "LANG": locale_name,
            "GSETTINGS_BACKEND": "memory",
            "NO_AT_BRIDGE": "0",
        }
        if locale_name.startswith("ru_"):
            self.env["LANGUAGE"] = "ru"
        # A sanitizer build's options reach the program as they reach every other test's.
        for name in ("ASAN_OPTIONS", "LSAN_OPTIONS", "UBSAN_OPTIONS"):
            if name in os.environ:
                self.env[name] = os.environ[name]
        self.watchdog = None

    def start(self, argv, **kwargs):
        process = subprocess.Popen(argv, env=self.env, start_new_session=True,
                                   stdin=subprocess.DEVNULL, **kwargs)
        self.processes.append(process)
        return process

    def start_watchdog(self):
        # A process of its own ends everything after WATCHDOG_S, even if this one hangs in a call
        # no signal reaches: every process whose environment carries this test's private home.
        script = ("sleep %d; for p in /proc/[0-9]*; do "
                  "grep -qzx 'HOME=%s' $p/environ 2>/dev/null && kill -KILL ${p#/proc/}; "
                  "done; kill -KILL %d" % (WATCHDOG_S, self.home, os.getpid()))
        self.watchdog = subprocess.Popen(["sh", "-c", script], start_new_session=True)

    def ours(self):
        """Processes started by the test or by anything it started, by their private home."""
        found = []
        marker = ("HOME=%s" % self.home).encode()
        for entry in os.listdir("/proc"):
            if not entry.isdigit() or int(entry) == os.getpid():
                continue
            try:
                with open("/proc/%s/environ" % entry, "rb") as f:
                    if marker in f.read().split(b"\0"):
                        found.append(int(entry))
            except OSError:
                pass
        return found

    def stop(self):
        for process in reversed(self.processes):
            if process.poll() is None:
                try:
                    os.killpg(process.pid, signal.SIGTERM)
                except ProcessLookupError:
                    pass
        end = time.monotonic() + 5
        while time.monotonic() < end and any(p.poll() is None for p in self.processes):
            time.sleep(0.05)
        # The speech server and the buses' helpers leave the process groups they were started in.
        for pid in self.ours():
            try:
                os.kill(pid, signal.SIGKILL)
            except ProcessLookupError:
                pass
        for process in self.processes:
            if process.poll() is None:
                os.killpg(process.pid, signal.SIGKILL)
            process.wait()
        if self.watchdog is not None and self.watchdog.poll() is None:
            os.killpg(self.watchdog.pid, signal.SIGKILL)
            self.watchdog.wait()
        shutil.rmtree(self.root, ignore_errors=True)


class OrcaLog:
    """Orca's debug log, read as it grows."""

    def __init__(self, path):
        self.path = path

    def text(self):
        try:
            with open(self.path, encoding="utf-8", errors="replace") as f:
                return f.read()
        except FileNotFoundError:
            return ""

    @staticmethod
    def utterances(text):
        return [m.group(1) for m in
                re.finditer(r"SPEECH OUTPUT: '(.*?)'\s*(?:\{|\[|$)", text, re.S | re.M)]

    @staticmethod
    def settled(text):
        """Orca has queued no event it has not yet finished with."""
        queued = text.count("EVENT MANAGER: Queueing ")
        done = text.count("EVENT MANAGER: Dequeued ") + text.count("EVENT MANAGER: Pruning ")
        return queued == done and text.count("vvvvv PROCESS OBJECT EVENT") == text.count(
            "^^^^^ PROCESS OBJECT EVENT")


def normal(utterance):
    return " ".join(utterance.split())


def says(utterance, word):
    """Whether `word` is heard in `utterance`, as a whole phrase."""
    return re.search(r"(?<!\w)%s(?!\w)" % re.escape(word), normal(utterance)) is not None


def count_heard(utterances, word):
    return sum(1 for u in utterances if says(u, word))


class Keyboard:
    """Keys and clicks through XTest, as a person makes them."""

    def __init__(self, display_name):
        from Xlib import X, XK, display
        from Xlib.ext import xtest
        self.X, self.XK, self.xtest = X, XK, xtest
        self.display = display.Display(display_name)

    def _code(self, name):
        keysym = self.XK.string_to_keysym(name)
        code = self.display.keysym_to_keycode(keysym)
        if not code:
            raise RuntimeError("no key for %r" % name)
        return code, keysym

    def _fake(self, kind, detail, **kwargs):
        self.xtest.fake_input(self.display, kind, detail, **kwargs)
        self.display.sync()

    def chord(self, name, held=lambda key: None):
        """'Alt+space': modifiers down, the key tapped, modifiers up. `held(key)` returns once
        the key just pressed is down for long enough, as a person holds it."""
        parts = name.split("+")
        modifiers = [{"Alt": "Alt_L", "Ctrl": "Control_L", "Shift": "Shift_L"}[m]
                     for m in parts[:-1]]
        for m in modifiers:
            self._fake(self.X.KeyPress, self._code(m)[0])
            held(m)
        code, keysym = self._code(parts[-1])
        shifted = not modifiers and self.display.keycode_to_keysym(code, 0) != keysym
        if shifted:
            self._fake(self.X.KeyPress, self._code("Shift_L")[0])
        self._fake(self.X.KeyPress, code)
        if modifiers:
            held(parts[-1])
        self._fake(self.X.KeyRelease, code)
        if shifted:
            self._fake(self.X.KeyRelease, self._code("Shift_L")[0])
        for m in reversed(modifiers):
            self._fake(self.X.KeyRelease, self._code(m)[0])

    def type(self, text):
        names = {"+": "plus", "*": "asterisk", "/": "slash", "-": "minus", ",": "comma"}
        for c in text:
            self.chord(names.get(c, c))

    def click(self, x, y, button=1):
        self._fake(self.X.MotionNotify, 0, x=x, y=y)
        self._fake(self.X.ButtonPress, button)
        self._fake(self.X.ButtonRelease, button)


def main(zerdan, locale_name):
    for tool in ("Xvfb", "dbus-daemon", "openbox"):
        if shutil.which(tool) is None:
            print("FAIL %s is missing (scripts/install-deps.sh installs it)" % tool)
            return 1
    if shutil.which("orca") is None or shutil.which("speech-dispatcher") is None:
        print("skipped: Orca or the speech server is not installed")
        return SKIP
    try:
        import Xlib  # noqa: F401
        import gi
        gi.require_version("Atspi", "2.0")
    except (ImportError, ValueError) as e:
        print("FAIL python3-xlib or the AT-SPI bindings are missing: %s" % e)
        return 1
    available = subprocess.run(["locale", "-a"], capture_output=True, text=True).stdout
    wanted = locale_name.lower().replace("utf-8", "utf8")
    if wanted not in available.lower().split():
        print("FAIL the locale %s does not exist (scripts/install-deps.sh makes it)" % locale_name)
        return 1

    started = time.monotonic()
    session = Session(locale_name)
    session.start_watchdog()
    try:
        return run(session, zerdan, started)
    finally:
        # ZERDAN_ORCA_LOG names a file to keep Orca's log in, for a look after the run.
        kept = os.environ.get("ZERDAN_ORCA_LOG")
        if kept and os.path.exists(session.log_path):
            shutil.copyfile(session.log_path, kept)
        session.stop()


def run(session, zerdan, started):
    # The X server.
    xvfb, display_name = start_xvfb(session.start)
    if xvfb is None:
        print("FAIL Xvfb gave no display number")
        return 1
    session.env["DISPLAY"] = display_name

    # The session bus; the accessibility bus is started from it on demand.
    read_end, write_end = os.pipe()
    session.start(["dbus-daemon", "--session", "--nofork", "--print-address=%d" % write_end],
                  pass_fds=(write_end,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    os.close(write_end)
    address = read_line(read_end)
    if not address:
        print("skipped: the session bus cannot start")
        return SKIP
    session.env["DBUS_SESSION_BUS_ADDRESS"] = address

    # The window manager, with no key bindings of its own: the window menu is the program's.
    rc = os.path.join(session.root, "openbox-rc.xml")
    with open(rc, "w") as f:
        f.write('<?xml version="1.0" encoding="UTF-8"?>\n'
                '<openbox_config xmlns="http://openbox.org/3.4/rc">\n'
                '  <focus><focusNew>yes</focusNew><followMouse>no</followMouse></focus>\n'
                '  <desktops><number>1</number></desktops>\n'
                '  <keyboard></keyboard>\n  <mouse></mouse>\n'
                '</openbox_config>\n')
    session.start(["openbox", "--config-file", rc], stdout=subprocess.DEVNULL,
                  stderr=subprocess.DEVNULL)

    # The speech server plays into the null driver; without a driver that takes the sound it
    # blocks, and Orca with it, after the first utterance.
    config = os.path.join(session.env["XDG_CONFIG_HOME"], "speech-dispatcher")
    shutil.copytree("/etc/speech-dispatcher", config)
    with open(os.path.join(config, "speechd.conf"), "a") as f:
        f.write('\nAudioOutputMethod "libao"\n')
    with open(os.path.join(session.home, ".libao"), "w") as f:
        f.write("default_driver=null\n")

    log = OrcaLog(session.log_path)
    # Orca writes its debug file through a block buffer, so that a line may reach the file only
    # seconds later, with more to come. Started through runpy with that one file opened
    # line-buffered, it is the same Orca whose every line can be waited on.
    launcher = ("import builtins, runpy, sys\n"
                "path = sys.argv[1]\n"
                "plain_open = builtins.open\n"
                "def line_buffered(file, mode='r', buffering=-1, *args, **kwargs):\n"
                "    if file == path and 'w' in mode:\n"
                "        buffering = 1\n"
                "    return plain_open(file, mode, buffering, *args, **kwargs)\n"
                "builtins.open = line_buffered\n"
                "sys.argv = [sys.argv[2], '--debug-file', path]\n"
                "runpy.run_path(sys.argv[0], run_name='__main__')\n")
    orca = session.start([sys.executable, "-c", launcher, session.log_path, shutil.which("orca")],
                         stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    if not wait_for(lambda: "SPEECH OUTPUT" in log.text() or orca.poll() is not None, 60,
                    LOG_POLL_S):
        print("FAIL Orca started but never spoke")
        return 1
    if orca.poll() is not None:
        print("skipped: Orca cannot start (exit status %s)" % orca.returncode)
        return SKIP
    print("Orca speaks after %.1f s" % (time.monotonic() - started), flush=True)

    app = session.start([zerdan], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    check(wait_for(lambda: DISPLAY_DESCRIPTION in log.text() or app.poll() is not None, 40,
                   LOG_POLL_S)
          and app.poll() is None, "the display has the focus and is read when the window opens")
    if failures:
        return 1

    import gi
    gi.require_version("Atspi", "2.0")
    from gi.repository import Atspi
    os.environ["DBUS_SESSION_BUS_ADDRESS"] = address
    os.environ["DISPLAY"] = session.env["DISPLAY"]
    Atspi.init()
    Atspi.set_timeout(5000, 20000)

    def extents_of(name, role=None):
        desktop = Atspi.get_desktop(0)
        for i in range(desktop.get_child_count()):
            application = desktop.get_child_at_index(i)
            if application is None or application.get_name() != "Zerdan 3.0":
                continue
            pending = [application]
            while pending:
                node = pending.pop()
                if node.get_name() == name and (role is None or node.get_role() == role):
                    return node.get_extents(Atspi.CoordType.SCREEN)
                pending.extend(node.get_child_at_index(j)
                               for j in range(node.get_child_count()))
        raise RuntimeError("nothing called %r" % name)

    keyboard = Keyboard(session.env["DISPLAY"])

    def settle(before):
        """Taps the right Shift, a key the program ignores and nothing else uses, and waits until
        Orca has seen it and has no event left, so that whatever came before has been said."""
        keyboard.chord("Shift_R")
        marker = "PROCESS ATSPI_KEY_RELEASED_EVENT: 'Shift_R'"
        return wait_for(lambda: (lambda t: marker in t[before:] and OrcaLog.settled(t))(
            log.text()), STEP_TIMEOUT_S, LOG_POLL_S)

    def press(keys):
        """Each key, character or click in turn, each once Orca has dealt with the one before, as
        a person who listens presses them."""
        for key in keys.split():
            if key.startswith("type:"):
                for c in key[5:]:
                    before = len(log.text())
                    keyboard.type(c)
                    settle(before)
                continue
            before = len(log.text())
            if key.startswith("click:"):
                e = extents_of(key[6:], Atspi.Role.PUSH_BUTTON)
                keyboard.click(e.x + e.width // 2, e.y + e.height // 2)
            elif key == "rightclick:title":
                e = extents_of("Zerdan 3.0", Atspi.Role.FRAME)
                keyboard.click(e.x + 60, e.y + 8, button=3)
            else:
                keyboard.chord(key, held=lambda name: wait_for(
                    lambda: "PROCESS ATSPI_KEY_PRESSED_EVENT: '%s'" % name in log.text()[before:],
                    STEP_TIMEOUT_S, LOG_POLL_S))
            settle(before)

    # Whatever the window said on opening is done with before the first step.
    settle(len(log.text()))
    heard_table = []
    for name, keys, wanted, unwanted in STEPS:
        before = len(log.text())
        press(keys)

        def all_heard():
            return all(count_heard(OrcaLog.utterances(log.text()[before:]), w) for w in wanted)

        # On a busy machine the program may answer after Orca has dealt with the marker: then the
        # words themselves are waited for, and whatever Orca says right after them.
        if not all_heard() and wait_for(all_heard, STEP_TIMEOUT_S, LOG_POLL_S):
            settle(len(log.text()))
        got_all = all_heard()
        text = log.text()[before:]
        heard = [u for u in OrcaLog.utterances(text)]
        heard_table.append((name, heard))
        shown = " | ".join(normal(u) for u in heard)
        check(bool(got_all), "%s: heard %s" % (name, shown))
        for w in wanted:
            check(count_heard(heard, w) == 1, "%s: %r heard once (%d)" %
                  (name, w, count_heard(heard, w)))
        positions = [next((i for i, u in enumerate(heard) if says(u, w)), -1) for w in wanted]
        check(positions == sorted(positions), "%s: heard in order %s" % (name, wanted))
        for w in unwanted:
            check(not any(w in u for u in heard), "%s: %r not heard" % (name, w))
        check(app.poll() is None, "%s: the program is still running" % name)
        if app.poll() is not None:
            break

    whole = log.text()
    for role in ROLES_PRESENT:
        check(role in whole, "Orca met %s" % role)
    for role in ROLES_ABSENT:
        check(role not in whole, "Orca never met %s" % role)
    bad = whole.count("bad content sent to speak()")
    check(bad == 0, "no object was sent to speech as if it were text (%d)" % bad)
    print("run time %.1f s" % (time.monotonic() - started), flush=True)
    return 1 if failures else 0


def on_term(signum, frame):
    raise SystemExit("stopped by signal %d" % signum)


if __name__ == "__main__":
    signal.signal(signal.SIGTERM, on_term)
    signal.signal(signal.SIGINT, on_term)
    sys.exit(main(sys.argv[1], sys.argv[2] if len(sys.argv) > 2 else "ru_RU.UTF-8"))
