#!/usr/bin/env python3
"""Several accounts in one window of the desktop program, as a new user meets them by the
keyboard: under a virtual display (Xvfb), with a window manager (openbox) or without one,
against kelvarin-sandbox with a fleet account, both on a fast clock.

On a fresh settings folder it signs in 10001 in the login dialog (account, Tab, password,
Enter; "记住密码" is on unless unticked), adds 20001 through 操作 > 添加账号 (Alt+O, A) in the
dialog "添加账号", and ends the program with 操作 > 退出. Started again, both accounts come back
on their remembered hash with no login dialog at all; on the overview page (the first tab)
both rows are ticked and "暂停" is pressed by keys, and the program ends again.

What it sees is seen from outside: windows by their titles (xdotool), the files of the
settings folder, and the sandbox's own count of every account's calls to the game and of
its logins to it. An account plays when its calls keep rising; it is paused when they stand
still for longer than a playing account goes without one. The sandbox also counts requests
carrying another account's login: there must be none.

  accounts_scenario.py KELVARIN SANDBOX [--window-manager]

Exit status: 0 passed, 1 failed (the step is named), 77 skipped (no Xvfb or xdotool, or no
openbox for --window-manager). Every process it started is ended on the way out.
"""

import json
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from desktop_driver import (Failed, Processes, Sandbox, program_environment, shown,
                            start_window_manager, wait, xdotool)
from virtual_display import DisplayFailed, start_display

SKIP = 77
PASSWORD = "kelvarin-demo"
FIRST, SECOND = "10001", "20001"
# The game's clock runs this much faster than real time, in the sandbox and in the program
# alike: a playing account calls the game every second or two.
TIME_SCALE = "600"
# Calls of a playing account within this many real seconds: more than one, so that a call
# already under way when the account was paused does not pass for play.
RISE = 2
PLAY_SECONDS = 30
# A paused account's calls stand still this long, after its last answers had time to come in:
# four or five times what a playing account goes without a call.
SETTLE_SECONDS = 3
STILL_SECONDS = 8
LOGIN_TITLES = "^(登录|添加账号)$"
MAIN_TITLE = "^Kelvarinv"


def utf16_json(path):
    """A settings file of the program: JSON in UTF-16."""
    with open(path, "rb") as stored:
        return json.loads(stored.read().decode("utf-16"))


class Scenario:
    def __init__(self, kelvarin, sandbox, window_manager):
        self.kelvarin = kelvarin
        self.sandbox_path = sandbox
        self.window_manager = window_manager
        self.processes = Processes()
        self.folders = []
        self.errors = []  # where each run of the program put its own messages

    def folder(self, prefix):
        path = tempfile.mkdtemp(prefix=prefix)
        self.folders.append(path)
        return path

    def cleanup(self):
        self.processes.end()
        for path in self.folders:
            shutil.rmtree(path, ignore_errors=True)

    # ---- The keyboard and the screen ----

    def keys(self, *names):
        for name in names:
            xdotool(self.display, "key", "--delay", "60", name)

    def typed(self, text):
        xdotool(self.display, "type", "--delay", "40", text)

    def shown(self, title):
        return shown(self.display, title)

    # ---- The sandbox's view of the accounts ----

    def calls(self):
        table, crossed = self.sandbox.accounts()
        if crossed:
            raise Failed(f"the sandbox refused {crossed} requests carrying another account's "
                         "login")
        return {uin: table[uin]["calls"] for uin in (FIRST, SECOND)}

    def logins(self):
        table, _ = self.sandbox.accounts()
        return {uin: table[uin]["logins"] for uin in (FIRST, SECOND)}

    def wait_playing(self, what, uins, program, also=lambda: None):
        """Waits until every account of uins has called the game RISE times more; also() runs
        at every look and may raise Failed."""
        before = self.calls()

        def risen():
            also()
            now = self.calls()
            return all(now[uin] >= before[uin] + RISE for uin in uins)

        wait(what, risen, program, PLAY_SECONDS)

    def wait_still(self, what, program):
        """Both accounts call the game no more."""
        time.sleep(SETTLE_SECONDS)
        before = self.calls()
        deadline = time.monotonic() + STILL_SECONDS
        while time.monotonic() < deadline:
            if program.poll() is not None:
                raise Failed(f"{what}: the program ended (status {program.returncode})")
            time.sleep(0.5)
        after = self.calls()
        moving = [uin for uin in (FIRST, SECOND) if after[uin] != before[uin]]
        if moving:
            raise Failed(f"{what}: {', '.join(moving)} still called the game "
                         f"({before} then {after} within {STILL_SECONDS} s)")

    # ---- The program ----

    def start_program(self):
        errors_path = os.path.join(self.home, f"stderr-{len(self.errors) + 1}.txt")
        self.errors.append(errors_path)
        with open(errors_path, "w") as errors:
            return self.processes.start(
                [self.kelvarin, "--home", self.home, "--time-scale", TIME_SCALE],
                env=program_environment(self.display, self.sandbox.port, self.home),
                stdout=subprocess.DEVNULL, stderr=errors)

    def quit_by_menu(self, program):
        # 操作 > 退出, its last entry.
        self.keys("alt+o", "Up", "Return")
        try:
            status = program.wait(timeout=60)
        except subprocess.TimeoutExpired:
            raise Failed("操作 > 退出 does not end the program") from None
        if status != 0:
            raise Failed(f"the program ended with status {status}")

    def sign_in(self, uin):
        """Account, Tab, password, Enter in the login dialog shown."""
        self.typed(uin)
        self.keys("Tab")
        self.typed(PASSWORD)
        self.keys("Return")

    def first_run(self):
        program = self.start_program()
        wait("the login dialog shows", lambda: self.shown("^登录$"), program)
        self.sign_in(FIRST)
        wait("the sign-in ends in the main window", lambda: self.shown(MAIN_TITLE), program)
        wait("the login dialog goes", lambda: not self.shown("^登录$"), program)
        self.wait_playing(f"{FIRST} plays after its sign-in", [FIRST], program)

        self.keys("alt+o", "a")
        wait("操作 > 添加账号 (Alt+O, A) opens the dialog 添加账号",
             lambda: self.shown("^添加账号$"), program)
        self.sign_in(SECOND)
        wait("the dialog 添加账号 goes after the sign-in", lambda: not self.shown("^添加账号$"),
             program)
        self.wait_playing(f"{FIRST} and {SECOND} play side by side", [FIRST, SECOND], program)
        self.quit_by_menu(program)

        for uin in (FIRST, SECOND):
            account = utf16_json(os.path.join(self.home, f"{uin}.dat"))
            if not account.get("saveHash") or not account.get("hashs"):
                raise Failed(f"{uin}.dat keeps no password hash after a sign-in with 记住密码")
        self.check_brought_back("after the first run")

    def check_brought_back(self, when):
        """Both accounts are those the next start brings back, in the order they began."""
        playing = utf16_json(os.path.join(self.home, "appconfig.dat")).get("playingUins")
        if playing != [int(FIRST), int(SECOND)]:
            raise Failed(f"appconfig.dat lists {playing} as playing {when}, not {FIRST} and "
                         f"{SECOND}")

    def second_run(self):
        logins = self.logins()
        program = self.start_program()

        def no_login_dialog():
            if self.shown(LOGIN_TITLES):
                raise Failed("a login dialog shows for an account that comes back by itself")

        wait("the main window shows again", lambda: self.shown(MAIN_TITLE), program)
        no_login_dialog()

        def signed_in_again():
            no_login_dialog()
            now = self.logins()
            return all(now[uin] > logins[uin] for uin in (FIRST, SECOND))

        wait(f"{FIRST} and {SECOND} open the game again", signed_in_again, program,
             PLAY_SECONDS)
        self.wait_playing(f"{FIRST} and {SECOND} play again", [FIRST, SECOND], program,
                          no_login_dialog)

        # The window opens on the first account's tab with the focus on the tab bar: Left
        # brings the overview before it, Tab reaches its "全选", Tab again its list, on the
        # first row; Space ticks a row, Down goes to the next. Two Tabs more reach "暂停" past
        # "开始"; Space presses it.
        self.keys("Left", "Tab", "Tab", "space", "Down", "space", "Tab", "Tab", "space")
        self.wait_still(f"pausing {FIRST} and {SECOND} from the overview stops their play",
                        program)
        no_login_dialog()
        self.quit_by_menu(program)
        # Paused is not stopped: both come back at the next start.
        self.check_brought_back("after pausing both")

    def run(self):
        display_home = self.folder("kelvarin-accounts-display-")
        try:
            _, self.display = start_display(self.processes.start,
                                            os.path.join(display_home, "xvfb.txt"))
        except DisplayFailed as failure:
            raise Failed(str(failure)) from None
        if self.window_manager:
            start_window_manager(self.processes, self.display)
        self.sandbox = Sandbox(self.processes, self.sandbox_path, "--accounts", "1",
                               "--time-scale", TIME_SCALE, "--session-hours", "0")
        self.home = self.folder("kelvarin-accounts-")
        self.first_run()
        self.second_run()

    def tell_program_messages(self):
        for path in self.errors:
            try:
                with open(path, errors="replace") as messages:
                    said = "".join(messages.readlines()[-20:])
            except OSError:
                continue
            print(f"the program said ({os.path.basename(path)}):\n{said}", file=sys.stderr)


def main():
    if len(sys.argv) < 3:
        print(__doc__, file=sys.stderr)
        return 2
    kelvarin, sandbox = sys.argv[1], sys.argv[2]
    window_manager = "--window-manager" in sys.argv[3:]
    tools = ["Xvfb", "xdotool"] + (["openbox", "xprop"] if window_manager else [])
    missing = [tool for tool in tools if shutil.which(tool) is None]
    if missing:
        print(f"skipped: {', '.join(missing)} not installed")
        return SKIP
    signal.signal(signal.SIGTERM, lambda number, _frame: sys.exit(128 + number))
    scenario = Scenario(kelvarin, sandbox, window_manager)
    began = time.monotonic()
    try:
        scenario.run()
    except Failed as failure:
        print(f"failed: {failure}", file=sys.stderr)
        scenario.tell_program_messages()
        return 1
    finally:
        scenario.cleanup()
    print(f"passed in {time.monotonic() - began:.0f} s: two accounts in one window by keys alone"
          + (" with a window manager" if window_manager else " without a window manager"))
    return 0


if __name__ == "__main__":
    sys.exit(main())
