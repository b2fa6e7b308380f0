#!/usr/bin/env python3
"""The check of the documents' paths over small trees made for each case."""
import contextlib
import io
import os
import shutil
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import doc_paths  # noqa: E402

# A tree with one source folder inside another, and scripts beside the tests.
FILES = {
    "app/chat/send.cpp": "",
    "app/chat/messages/rows.cpp": "",
    "testing/acceptance/harness/drive.py": "",
    "testing/acceptance/run.sh": "",
}
TABLE = ("## Where things live\n\n| folder | what it owns |\n|---|---|\n"
         "| `app/chat/` | sending |\n| `testing/` | checks |\n")


class DocPaths(unittest.TestCase):
    def tree(self, readme, story="", files=FILES):
        root = tempfile.mkdtemp()
        self.addCleanup(shutil.rmtree, root)
        texts = dict(files)
        texts["README.md"] = readme
        texts["docs/life-of-a-message.md"] = story
        for path, text in texts.items():
            full = os.path.join(root, path)
            os.makedirs(os.path.dirname(full), exist_ok=True)
            with open(full, "w", encoding="utf-8") as f:
                f.write(text)
        return root

    def run_check(self, root):
        out = io.StringIO()
        with contextlib.redirect_stdout(out):
            rc = doc_paths.check(root)
        return rc, out.getvalue()

    def test_names_in_the_story(self):
        # (story, the fault printed, or None when it passes)
        cases = [
            ("`app/chat/send.cpp`", None),
            ("`app/chat/gone.cpp`", "docs/life-of-a-message.md:1: `app/chat/gone.cpp`"),
            # Moved folder: the old name is caught.
            ("`app/chat/rows/`", "`app/chat/rows/` is not in the tree"),
            # Inside the folder named before it in the paragraph, or a bare
            # name found anywhere.
            ("`app/chat/messages/rows.cpp` and `send.cpp`", None),
            ("`testing/acceptance/` holds `harness/` and `run.sh`", None),
            ("`testing/acceptance/`\n\n`harness/drive.py`", "`harness/drive.py` is not"),
            ("`drive.py`", None),
            ("`nowhere.cpp`", "`nowhere.cpp` is not in the tree"),
            # Not paths of the tree.
            ("`build/acceptance/NAME/`, `instances/<name>/`, `*_test.cpp`, `./run.sh --as bob`",
             None),
            ("`ChatViewModel::sendText`, `a.b`, `\"g-\"`", None),
        ]
        for story, fault in cases:
            with self.subTest(story=story):
                rc, out = self.run_check(self.tree(TABLE, story))
                if fault is None:
                    self.assertEqual((rc, out), (0, ""))
                else:
                    self.assertEqual(rc, 1)
                    self.assertIn(fault, out)

    def test_every_source_folder_is_in_a_line_or_inside_one(self):
        rc, out = self.run_check(self.tree(TABLE))
        self.assertEqual((rc, out), (0, ""))
        files = dict(FILES, **{"sdk/client/client.h": ""})
        rc, out = self.run_check(self.tree(TABLE, files=files))
        self.assertEqual(rc, 1)
        self.assertIn("the source folder sdk/client/ is in no line", out)
        # A folder of the table that is gone is a path fault.
        rc, out = self.run_check(self.tree(TABLE + "| `app/gone/` | nothing |\n"))
        self.assertEqual(rc, 1)
        self.assertIn("README.md:7: `app/gone/` is not in the tree", out)

    def test_a_readme_without_the_table_is_a_fault(self):
        rc, out = self.run_check(self.tree("# Kandro\n"))
        self.assertEqual(rc, 1)
        self.assertIn("no \"Where things live\" section", out)


if __name__ == "__main__":
    unittest.main()
