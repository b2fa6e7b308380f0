#!/usr/bin/env python3
"""The folder cycle check over small trees made for each case."""
import contextlib
import io
import os
import shutil
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import folder_cycles  # noqa: E402


class FolderCycles(unittest.TestCase):
    def tree(self, files, known=None):
        """Writes files ({path: text}) and the known list; returns the root."""
        root = tempfile.mkdtemp()
        self.addCleanup(shutil.rmtree, root)
        for path, text in files.items():
            full = os.path.join(root, path)
            os.makedirs(os.path.dirname(full), exist_ok=True)
            with open(full, "w", encoding="utf-8") as f:
                f.write(text)
        if known is not None:
            os.makedirs(os.path.join(root, "testing"), exist_ok=True)
            with open(os.path.join(root, "testing", "folder_cycles_known.txt"), "w") as f:
                f.write(known)
        return root

    def run_check(self, root):
        out = io.StringIO()
        with contextlib.redirect_stdout(out):
            rc = folder_cycles.check(root, os.path.join(root, "testing", "folder_cycles_known.txt"))
        return rc, out.getvalue()

    # a/x.h -> b/y.h -> c/z.h -> a/w.h: a cycle of three folders.
    CYCLE = {
        "sdk/a/x.h": '#include "sdk/b/y.h"\n',
        "sdk/a/w.h": "",
        "sdk/b/y.h": '#pragma once\n#include <vector>\n  #  include "sdk/c/z.h"\n',
        "sdk/c/z.h": '#include "sdk/a/w.h"\n',
    }

    def test_a_cycle_is_printed_with_one_include_per_edge(self):
        rc, out = self.run_check(self.tree(self.CYCLE))
        self.assertEqual(rc, 1)
        self.assertIn("include cycle between folders through sdk/a -> sdk/b", out)
        self.assertIn("  sdk/a -> sdk/b  (not listed)\n"
                      "      sdk/a/x.h:1: #include \"sdk/b/y.h\"\n"
                      "  sdk/b -> sdk/c  (not listed)\n"
                      "      sdk/b/y.h:3: #include \"sdk/c/z.h\"\n"
                      "  sdk/c -> sdk/a  (not listed)\n"
                      "      sdk/c/z.h:1: #include \"sdk/a/w.h\"\n", out)

    def test_every_edge_of_a_cycle_must_be_listed(self):
        listed = ("sdk/a -> sdk/b  # a reason\n"
                  "sdk/b -> sdk/c  # a reason\n"
                  "sdk/c -> sdk/a  # a reason\n")
        rc, out = self.run_check(self.tree(self.CYCLE, listed))
        self.assertEqual(rc, 0, out)
        # One edge of the three not listed: the cycle fails through it alone.
        rc, out = self.run_check(self.tree(self.CYCLE, listed.split("\n", 1)[1]))
        self.assertEqual(rc, 1)
        self.assertEqual(out.count("which is not a known one"), 1)
        self.assertIn("through sdk/a -> sdk/b", out)
        # A new edge that closes a second cycle over a listed edge.
        grown = dict(self.CYCLE)
        grown["sdk/b/v.h"] = '#include "sdk/a/w.h"\n'
        rc, out = self.run_check(self.tree(grown, listed))
        self.assertEqual(rc, 1)
        self.assertIn("through sdk/b -> sdk/a", out)

    def test_a_listed_edge_that_is_gone_or_off_every_cycle_fails(self):
        listed = ("sdk/a -> sdk/b  # a reason\n"
                  "sdk/b -> sdk/c  # a reason\n"
                  "sdk/c -> sdk/a  # a reason\n"
                  "sdk/c -> sdk/d  # an edge that never was\n")
        broken = dict(self.CYCLE)
        broken["sdk/c/z.h"] = ""  # the cycle is gone; a -> b and b -> c stay
        rc, out = self.run_check(self.tree(broken, listed))
        self.assertEqual(rc, 1)
        self.assertIn(":1: sdk/a -> sdk/b no longer lies on a cycle", out)
        self.assertIn(":2: sdk/b -> sdk/c no longer lies on a cycle", out)
        self.assertIn(":3: sdk/c -> sdk/a no longer exists", out)
        self.assertIn(":4: sdk/c -> sdk/d no longer exists", out)

    def test_a_line_without_its_reason_fails(self):
        listed = ("sdk/a -> sdk/b\n"
                  "sdk/b -> sdk/c  # a reason\n"
                  "sdk/c -> sdk/a  # a reason\n")
        rc, out = self.run_check(self.tree(self.CYCLE, listed))
        self.assertEqual(rc, 1)
        self.assertIn(":1: not `from -> to  # reason`", out)

    def test_test_code_build_trees_and_outside_includes_are_left_out(self):
        files = {
            "sdk/a/x.h": "",
            "sdk/b/y.h": '#include "sdk/a/x.h"\n',
            # Each of these would close a cycle b -> a -> b.
            "sdk/a/x_test.cpp": '#include "sdk/b/y.h"\n',
            "sdk/a/keys_fixture.h": '#include "sdk/b/y.h"\n',
            "sdk/a/fake_clock.h": '#include "sdk/b/y.h"\n',
            "sdk/a/x_for_test.h": '#include "sdk/b/y.h"\n',
            "sdk/a/testsupport/host.h": '#include "sdk/b/y.h"\n',
            "build-asan/CMakeCache.txt": "",
            "build-asan/sdk/a/gen.h": '#include "sdk/b/y.h"\n',
            # A folder that is not a source folder, and a system header.
            "sdk/a/y.cpp": '#include "nlohmann/json.hpp"\n#include <sdk/b/y.h>\n',
        }
        rc, out = self.run_check(self.tree(files))
        self.assertEqual(rc, 0, out)
        # The same include from product code is a cycle.
        files["sdk/a/latest.h"] = '#include "sdk/b/y.h"\n'
        rc, out = self.run_check(self.tree(files))
        self.assertEqual(rc, 1)
        self.assertIn("sdk/a/latest.h:1:", out)


if __name__ == "__main__":
    unittest.main()
