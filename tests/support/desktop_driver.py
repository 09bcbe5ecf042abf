"""What the scripts that drive the real desktop program from outside share: the processes they
start (ended on the way out), xdotool on a display, waiting for a window, the window manager,
kelvarin-sandbox on a free port and the program's environment. tests/gui/keyboard_scenario.py
and tests/gui/accounts_scenario.py import this file by its path.
"""

import json
import os
import subprocess
import time
import urllib.request


class Failed(Exception):
    """A step did not happen; the text names it."""


class Processes:
    """The processes a script started, ended last first by end()."""

    def __init__(self):
        self.started = []

    def start(self, arguments, **options):
        process = subprocess.Popen(arguments, **options)
        self.started.append(process)
        return process

    def end(self):
        for process in reversed(self.started):
            if process.poll() is None:
                process.terminate()
                try:
                    process.wait(timeout=10)
                except subprocess.TimeoutExpired:
                    process.kill()
                    process.wait()
        self.started.clear()


def xdotool(display, *arguments, check=True):
    return subprocess.run(["xdotool", *arguments], env={**os.environ, "DISPLAY": display},
                          capture_output=True, text=True, check=check)


def shown(display, title):
    """Whether a shown window's title matches title (a regular expression)."""
    found = xdotool(display, "search", "--onlyvisible", "--name", title, check=False)
    return bool(found.stdout.split())


def wait(what, condition, program, seconds=60):
    """Waits until condition() holds; Failed(what) when it does not within seconds or the
    program ends first."""
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        if condition():
            return
        if program.poll() is not None:
            raise Failed(f"{what}: the program ended (status {program.returncode})")
        time.sleep(0.05)
    raise Failed(what)


def start_window_manager(processes, display):
    """Starts openbox on display and waits until it manages the screen. On a loaded machine
    it now and then ends at once with status 1 and says nothing; it is started again then,
    twice at most."""
    for attempt in range(3):
        manager = processes.start(["openbox"], env={**os.environ, "DISPLAY": display},
                                  stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
        # The window manager names itself on a window of its own once it manages the screen.
        deadline = time.monotonic() + 60
        while "window id" not in subprocess.run(
                ["xprop", "-root", "_NET_SUPPORTING_WM_CHECK"], capture_output=True, text=True,
                env={**os.environ, "DISPLAY": display}).stdout:
            if manager.poll() is not None:
                said = manager.stdout.read().strip()
                if attempt == 2:
                    raise Failed(f"openbox ended (status {manager.returncode}): {said}")
                print(f"openbox ended (status {manager.returncode}): {said}; starting it again",
                      flush=True)
                break
            if time.monotonic() > deadline:
                raise Failed("openbox did not start")
            time.sleep(0.05)
        else:
            return


class Sandbox:
    """kelvarin-sandbox on free ports of 127.0.0.1, with its statistics served."""

    def __init__(self, processes, sandbox, *options):
        self.process = processes.start([sandbox, "--port", "0", "--stats-port", "0", "--quiet",
                                        *options],
                                       stdout=subprocess.PIPE, stderr=subprocess.DEVNULL,
                                       text=True)
        self.port = None
        self.stats_port = None
        deadline = time.monotonic() + 30
        while self.stats_port is None and time.monotonic() < deadline:
            line = self.process.stdout.readline()
            if not line:
                break
            if "listening on" in line:
                self.port = int(line.rsplit(":", 1)[1])
            elif "statistics on" in line:
                self.stats_port = int(line.rsplit(":", 1)[1])
        if self.port is None or self.stats_port is None:
            raise Failed("the sandbox did not start")

    def accounts(self):
        """The sandbox's table of the demo accounts: {account: row} (calls, logins, ...), and
        crossedLogins, the requests refused for carrying another account's login."""
        # Straight to the loopback port, whatever proxy the environment names.
        opener = urllib.request.build_opener(urllib.request.ProxyHandler({}))
        with opener.open(f"http://127.0.0.1:{self.stats_port}/stats/all", timeout=10) as answer:
            table = json.load(answer)
        return {row["account"]: row for row in table["accounts"]}, table["crossedLogins"]


def program_environment(display, port, home):
    """The environment of the desktop program on display, against the sandbox on port, with
    its hash key in home."""
    environment = dict(os.environ)
    environment.update({
        "DISPLAY": display,
        "QT_QPA_PLATFORM": "xcb",
        "http_proxy": f"http://127.0.0.1:{port}",
        "no_proxy": "",
        "KELVARIN_KEY_FILE": os.path.join(home, "hash.key"),
    })
    for name in ("HTTP_PROXY", "XDG_RUNTIME_DIR", "QT_STYLE_OVERRIDE"):
        environment.pop(name, None)
    if os.geteuid() == 0:
        environment.setdefault("QTWEBENGINE_DISABLE_SANDBOX", "1")
    return environment
