"""What the tests that drive the window from outside share: a private X server, stopping what a
test started, checks that are counted rather than ended at, and waits on a condition."""

import os
import signal
import subprocess
import time

failures = []


def check(condition, what):
    """Prints the outcome and notes a failure; gives `condition` back."""
    print(("ok   " if condition else "FAIL ") + what, flush=True)
    if not condition:
        failures.append(what)
    return condition


def wait_for(condition, seconds, interval=0.01):
    """Polls `condition` until it gives a true value, which it returns, or `seconds` are up; then
    its last value."""
    end = time.monotonic() + seconds
    while True:
        value = condition()
        if value or time.monotonic() >= end:
            return value
        time.sleep(interval)


class Deadline(Exception):
    pass


def on_alarm(signum, frame):
    """For SIGALRM: the whole test ran out of its time."""
    raise Deadline("the whole test ran out of time")


def read_line(fd):
    """One line from a pipe that the writer closes after it; the pipe is closed here too."""
    data = b""
    while not data.endswith(b"\n"):
        chunk = os.read(fd, 256)
        if not chunk:
            break
        data += chunk
    os.close(fd)
    return data.decode().strip()


def start_xvfb(start=subprocess.Popen, **popen_args):
    """Starts Xvfb on a display it picks itself, through `start` (Popen's signature); gives the
    process and the display's name, or (None, None) when the server cannot start."""
    read_end, write_end = os.pipe()
    try:
        xvfb = start(["Xvfb", "-displayfd", str(write_end), "-screen", "0", "1024x768x24",
                      "-nolisten", "tcp"], pass_fds=(write_end,), stdout=subprocess.DEVNULL,
                     stderr=subprocess.DEVNULL, **popen_args)
    except OSError:
        os.close(read_end)
        os.close(write_end)
        return None, None
    os.close(write_end)
    number = read_line(read_end)
    if not number:
        stop(xvfb)
        return None, None
    return xvfb, ":" + number


def stop(process):
    """Ends a process, and its process group where it leads one: politely, then after five
    seconds for good."""
    if process is None or process.poll() is not None:
        return

    def send(sig):
        try:
            if os.getpgid(process.pid) == process.pid:
                os.killpg(process.pid, sig)
            else:
                process.send_signal(sig)
        except ProcessLookupError:
            pass

    send(signal.SIGTERM)
    try:
        process.wait(timeout=5)
    except subprocess.TimeoutExpired:
        send(signal.SIGKILL)
        process.wait()
