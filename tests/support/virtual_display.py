"""A virtual X display (Xvfb) for the scripts that drive the real desktop program under it:
tests/gui/keyboard_scenario.py and bench/desktop/run. Each imports this file by its path.
"""

import os
import signal
import subprocess
import time


class DisplayFailed(Exception):
    """The display could not be had; the text says why."""


def ending(process):
    """How process ended, for a message: "status 1", "signal SIGSEGV", or "still running"."""
    code = process.poll()
    if code is None:
        return "still running"
    if code < 0:
        try:
            return f"signal {signal.Signals(-code).name}"
        except ValueError:
            return f"signal {-code}"
    return f"status {code}"


def last_lines(path, count=20):
    """The last count lines of the text file at path, or nothing when it cannot be read."""
    try:
        with open(path, errors="replace") as text:
            return "".join(text.readlines()[-count:])
    except OSError:
        return ""


def takes_connections(display):
    """None when a client can open display, else what the client said."""
    probe = subprocess.run(["xdotool", "getdisplaygeometry"],
                           env={**os.environ, "DISPLAY": display}, capture_output=True, text=True)
    if probe.returncode == 0:
        return None
    return probe.stderr.strip() or f"xdotool ended with status {probe.returncode}"


def start_display(start, errors_path, seconds=20):
    """Starts Xvfb on a free display and returns (server, ":N") once the display takes
    connections. start(arguments, **options) starts a process the caller ends on its way out;
    the server's own messages go to errors_path.

    -displayfd lets the server take the first display number whose lock file and socket are
    free and say which, so no number is guessed while another server, or the leftovers of an
    earlier one, holds it. -noreset keeps the server as it is when its last client leaves: by
    default it resets then, and drops every client that connects during the reset, so that a
    program starting just as another client (the previous program, an xdotool probe) leaves
    fails with "could not connect to display".
    """
    reader, writer = os.pipe()
    with open(errors_path, "w") as errors:
        server = start(["Xvfb", "-displayfd", str(writer), "-noreset", "-screen", "0",
                        "1280x800x24", "-nolisten", "tcp"], pass_fds=(writer,), stderr=errors)
    os.close(writer)
    number = b""
    while not number.endswith(b"\n"):
        chunk = os.read(reader, 16)
        if not chunk:
            os.close(reader)
            server.wait()
            raise DisplayFailed(f"Xvfb ended ({ending(server)}) without a display: "
                                + last_lines(errors_path).strip())
        number += chunk
    os.close(reader)
    display = ":" + number.decode().strip()
    # The number is said once the server listens; the probe makes sure it also answers.
    deadline = time.monotonic() + seconds
    while (said := takes_connections(display)) is not None:
        if server.poll() is not None:
            raise DisplayFailed(f"Xvfb on {display} ended ({ending(server)}): "
                                + last_lines(errors_path).strip())
        if time.monotonic() > deadline:
            raise DisplayFailed(f"Xvfb on {display} takes no connections: {said}")
        time.sleep(0.05)
    return server, display
