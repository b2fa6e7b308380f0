#!/usr/bin/env python3
"""The runner's own /tmp for a scenario keeps the folders it needs that lie
under the /tmp it covers (a checkout or a build tree there)."""

import os
import shutil
import subprocess
import sys
import tempfile
import unittest

HARNESS = os.path.dirname(os.path.abspath(__file__))

# In a mount namespace of its own: the /tmp of the namespace, then whether
# the folder under the old /tmp still shows its file.
CHILD = """
import os, sys
sys.path.insert(0, {harness!r})
import runner
runner.private_tmp([{folder!r}])
print(open(os.path.join({folder!r}, "built")).read())
"""


class PrivateTmp(unittest.TestCase):
    def test_a_folder_under_tmp_stays_in_the_new_tmp(self):
        folder = tempfile.mkdtemp(dir="/tmp")
        self.addCleanup(shutil.rmtree, folder)
        with open(os.path.join(folder, "built"), "w") as f:
            f.write("kandro")
        namespace = ["unshare", "--mount", "--propagation", "private"]
        if os.geteuid() != 0:
            namespace[1:1] = ["--user", "--map-root-user"]
        done = subprocess.run(
            namespace + [sys.executable, "-c", CHILD.format(harness=HARNESS, folder=folder)],
            capture_output=True, text=True, timeout=60)
        self.assertEqual(done.returncode, 0, done.stderr)
        self.assertEqual(done.stdout.strip(), "kandro")


if __name__ == "__main__":
    unittest.main()
