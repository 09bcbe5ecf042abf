#!/usr/bin/env python3
"""The desktop program by keys alone, as a person without a mouse meets it: under a virtual
display (Xvfb), with a window manager (openbox) or without one, against kelvarin-sandbox.

It signs in 10001 (account, Tab, password, Enter), Tabs through the game panel to the link
"汽车市场" and opens the car market with Enter, closes it with Escape, then opens from the
menu by its keys the earnings chart, the game settings (Ctrl+Tab to their second page) and the
general settings, closes each with Escape, and ends the program with 操作 > 退出. Every step
is a window appearing or going, which only happens when the keys reached the program.

  keyboard_scenario.py KELVARIN SANDBOX [--window-manager]

Exit status: 0 passed, 1 failed (the step is named), 77 skipped (no Xvfb or xdotool, or no
openbox for --window-manager). Every process it started is ended on the way out.
"""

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
# Tab stops from the main window's first control (the page's tab) to the link "汽车市场":
# 开始, the friend list, 刷新, 一键举报, the log, 清空日志, the car list, 汽车市场.
TABS_TO_MARKET = 8

processes = Processes()


def run(kelvarin, sandbox, window_manager):
    display_home = tempfile.mkdtemp(prefix="kelvarin-keys-display-")
    children_home.append(display_home)
    try:
        _, display = start_display(processes.start, os.path.join(display_home, "xvfb.txt"))
    except DisplayFailed as failure:
        raise Failed(str(failure)) from None
    if window_manager:
        start_window_manager(processes, display)

    server = Sandbox(processes, sandbox)

    home = tempfile.mkdtemp(prefix="kelvarin-keys-")
    children_home.append(home)
    errors = open(os.path.join(home, "stderr.txt"), "w")
    program = processes.start([kelvarin, "--home", home],
                              env=program_environment(display, server.port, home),
                              stdout=subprocess.DEVNULL, stderr=errors)
    errors.close()
    program_errors.append(os.path.join(home, "stderr.txt"))

    def keys(*names):
        for name in names:
            xdotool(display, "key", "--delay", "60", name)

    def typed(text):
        xdotool(display, "type", "--delay", "40", text)

    wait("the login dialog shows", lambda: shown(display, "^登录$"), program)
    typed("10001")
    keys("Tab")
    typed(PASSWORD)
    keys("Return")
    wait("the sign-in ends in the main window", lambda: shown(display, "^Kelvarinv"), program)
    wait("the login dialog goes", lambda: not shown(display, "^登录$"), program)
    # The panel's controls are in place once the window is: Tab walks them to the market.
    time.sleep(1)
    keys(*(["Tab"] * TABS_TO_MARKET), "Return")
    wait(f"Enter on the link {TABS_TO_MARKET} Tabs on opens the car market",
         lambda: shown(display, "^汽车市场$"), program)
    keys("Escape")
    wait("Escape closes the car market", lambda: not shown(display, "^汽车市场$"), program)

    keys("alt+o", "e")
    wait("Alt+O, E in the main window opens the earnings chart",
         lambda: shown(display, "^收益图表"), program)
    keys("Escape")
    wait("Escape closes the earnings chart", lambda: not shown(display, "^收益图表"), program)

    keys("alt+t", "Return")
    wait("Alt+T, Enter opens the game settings", lambda: shown(display, "^停车位设置$"), program)
    keys("ctrl+Tab", "Escape")
    wait("Escape after Ctrl+Tab closes the game settings",
         lambda: not shown(display, "^停车位设置$"), program)

    keys("alt+t", "Up", "Return")
    wait("Alt+T, Up, Enter opens the general settings", lambda: shown(display, "^常规选项$"),
         program)
    keys("Escape")
    wait("Escape closes the general settings", lambda: not shown(display, "^常规选项$"), program)

    keys("alt+o", "Up", "Return")
    try:
        status = program.wait(timeout=60)
    except subprocess.TimeoutExpired:
        raise Failed("操作 > 退出 does not end the program") from None
    if status != 0:
        raise Failed(f"the program ended with status {status}")


children_home = []
program_errors = []  # where the program's own messages went, shown when a step fails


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
    try:
        run(kelvarin, sandbox, window_manager)
    except Failed as failure:
        print(f"failed: {failure}", file=sys.stderr)
        for path in program_errors:
            with open(path, errors="replace") as messages:
                print("the program said:\n" + "".join(messages.readlines()[-20:]),
                      file=sys.stderr)
        return 1
    finally:
        processes.end()
        for home in children_home:
            shutil.rmtree(home, ignore_errors=True)
    print("passed: every step by keys alone"
          + (" with a window manager" if window_manager else " without a window manager"))
    return 0


if __name__ == "__main__":
    sys.exit(main())
