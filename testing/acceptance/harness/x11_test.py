#!/usr/bin/env python3
"""The display's windows of a process: a window that closes while they are
read (a call window ending, a menu going away) is left out, not an error."""

import os
import subprocess
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
from harness import x11  # noqa: E402

GEOMETRY = "WINDOW={w}\nX={x}\nY={y}\nWIDTH={width}\nHEIGHT={height}\nSCREEN=0\n"


class ScriptedDisplay(x11.Display):
    """A display whose xdotool answers from a table: `windows` as the search
    finds them, `shown` the ones still there when asked about."""

    def __init__(self, windows, shown):
        self.name = ":99"
        self.windows, self.shown = windows, shown

    def xdotool(self, *args, check=True, timeout=30):
        if args[0] == "search":
            return subprocess.CompletedProcess(args, 0, " ".join(map(str, self.windows)), "")
        window = int(args[-1])
        if window not in self.shown:
            if check:
                raise RuntimeError(f"xdotool {' '.join(map(str, args))} exited with 1: BadWindow")
            return subprocess.CompletedProcess(args, 1, "", "BadWindow (invalid Window parameter)")
        x, y, width, height = self.shown[window]
        return subprocess.CompletedProcess(
            args, 0, GEOMETRY.format(w=window, x=x, y=y, width=width, height=height), "")


class WindowGeometries(unittest.TestCase):
    def test_windows_that_close_while_read_are_left_out(self):
        main, call, menu = 101, 102, 103
        cases = [
            ("all still there", {main: (0, 0, 1060, 760), call: (40, 40, 400, 300),
                                 menu: (10, 20, 200, 90)}),
            ("the call window closed", {main: (0, 0, 1060, 760), menu: (10, 20, 200, 90)}),
            ("everything closed", {}),
        ]
        for name, shown in cases:
            with self.subTest(name):
                display = ScriptedDisplay([main, call, menu], shown)
                self.assertEqual(display.window_geometries(1234), shown)

    def test_a_known_window_that_is_gone_is_still_an_error(self):
        display = ScriptedDisplay([101], {})
        with self.assertRaises(RuntimeError):
            display.geometry(101)


if __name__ == "__main__":
    unittest.main()
