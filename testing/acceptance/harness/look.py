"""Prints the accessibility tree of every app on the AT-SPI bus of this
session: what a held world's apps show (see run.sh --hold).

    look.py            what is on screen
    look.py --all      hidden nodes too
    look.py --shot F   also a screenshot of the whole screen into F
"""

import argparse
import os
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.dirname(os.path.abspath(__file__))))

import pyatspi  # noqa: E402

from harness.atspi import Node  # noqa: E402


class _Driver:
    label = "look"


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--all", action="store_true", help="hidden nodes too")
    parser.add_argument("--shot", help="a screenshot of the screen into this file")
    args = parser.parse_args()
    desktop = pyatspi.Registry.getDesktop(0)
    for i in range(desktop.childCount):
        app = desktop.getChildAtIndex(i)
        if app is None:
            continue
        print(f"== {app.name} (pid {app.get_process_id()})")
        print(Node(app, _Driver()).dump(showing=not args.all))
    if args.shot:
        subprocess.run(["import", "-window", "root", args.shot], check=False)


if __name__ == "__main__":
    main()
