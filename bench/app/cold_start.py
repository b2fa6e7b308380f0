"""Start of a real kandro under Xvfb (the acceptance suite's world: the
local server, a virtual screen, a session bus) with a long history that is
not in the page cache.

    testing/acceptance/run.sh --extra bench/app cold_start

Alice has a chat with bob. Her store is kept twice: as it is (one chat, one
message: the baseline of the same run) and with 100,000 older messages in
that chat (a few of them pictures on the device). Each round puts one of the
two in place, has the kernel drop the store's pages from its cache
(posix_fadvise DONTNEED, so every read goes to the disk again; the data
folder is bound to one on the disk for this), starts her
app and times, from the launch, when the chat list shows the chat with bob
and when the app answers again after it has connected (the upkeep after a
connect runs then). Three rounds of each, alternating. Prints each round,
the min and median of each store, and the 100k store's time over the
baseline's. Goal: at most 1.5.
"""

import glob
import os
import shutil
import sqlite3
import statistics
import subprocess
import time
import uuid

from harness import person
from harness.scenario import scenario
from harness.wait import until

MESSAGES = 100_000
ROUNDS = 3


def store_path(app):
    found = glob.glob(os.path.join(app.data_dir, "**", "kandro.sqlite"), recursive=True)
    assert len(found) == 1, f"no single store in {app.data_dir}: {found}"
    return found[0]


def fill(path):
    """Adds MESSAGES older messages to the one chat of the store at `path`,
    copies of its one message with ids, times and texts of their own; one in
    a hundred is a picture with a file on the device."""
    db = sqlite3.connect(path)
    columns = [row[1] for row in db.execute('PRAGMA table_info("KandroChatMessage")')]
    columns = [c for c in columns if c != "_pk"]
    model = db.execute(
        'SELECT {} FROM "KandroChatMessage" ORDER BY "timestamp" LIMIT 1'.format(
            ", ".join(f'"{c}"' for c in columns))).fetchone()
    if model is None:
        tables = [r[0] for r in db.execute("SELECT name FROM sqlite_master WHERE type='table'")]
        counts = {t: db.execute(f'SELECT count(*) FROM "{t}"').fetchone()[0] for t in tables}
        files = sorted(os.listdir(os.path.dirname(path)))
        raise AssertionError(f"the store {path} holds no message to copy: {counts}, {files}")
    model = dict(zip(columns, model))
    rows = []
    for n in range(MESSAGES):
        row = dict(model)
        row["id"] = str(uuid.uuid4())
        row["messageId"] = str(uuid.uuid4())
        row["timestamp"] = model["timestamp"] - (MESSAGES - n) * 60
        row["body"] = f"Message {n} of the long history, a line of words as people write them."
        if n % 100 == 0:
            row["kind"] = "media"
            row["mediaType"] = "photo"
            row["fileId"] = f"history-photo-{n}"
            row["filePath"] = f"/nonexistent/history-photo-{n}.jpg"
            row["fileState"] = "done"
        rows.append(tuple(row[c] for c in columns))
    db.executemany(
        'INSERT INTO "KandroChatMessage" ({}) VALUES ({})'.format(
            ", ".join(f'"{c}"' for c in columns), ", ".join("?" * len(columns))), rows)
    db.commit()
    db.execute("PRAGMA wal_checkpoint(TRUNCATE)")
    db.close()


def put_cold(source, path):
    """Puts the store `source` at `path` and drops its pages from the cache."""
    for companion in ("-wal", "-shm", "-journal"):
        if os.path.exists(path + companion):
            os.remove(path + companion)
    shutil.copyfile(source, path)
    fd = os.open(path, os.O_RDONLY)
    try:
        os.fsync(fd)
        os.posix_fadvise(fd, 0, 0, os.POSIX_FADV_DONTNEED)
    finally:
        os.close(fd)


def connected(app):
    folder = os.path.join(app.data_dir, "data", "kandro", "diagnostic-log")
    for path in glob.glob(os.path.join(folder, "*")):
        try:
            with open(path, errors="replace") as f:
                if "connected via" in f.read():
                    return True
        except OSError:
            continue
    return False


def clear_logs(app):
    folder = os.path.join(app.data_dir, "data", "kandro", "diagnostic-log")
    for path in glob.glob(os.path.join(folder, "*")):
        os.remove(path)


def one_start(world, app):
    """(chat list shown, answering after the connect), seconds from the launch."""
    clear_logs(app)
    started = time.monotonic()
    app.start()
    person.chat_row(app, "bob", timeout=120)
    listed = time.monotonic() - started
    until(lambda: connected(app), "alice's app to connect", timeout=120)
    _ = app.ui.name  # answered once the steps after the connect are done
    ready = time.monotonic() - started
    app.quit(timeout=60)
    return listed, ready


@scenario(accounts=("alice", "bob"), timeout=1800, slow=True)
def cold_start(world):
    """Alice's start with a cold store of 100,000 messages against a cold
    store of one message."""
    alice = world.app("alice").start(signed_in=True)
    bob = world.app("bob").start(signed_in=True)
    bob.bring_to_front()
    person.new_chat(bob, "alice")
    person.send_text(bob, "Hello alice")
    alice.bring_to_front()
    person.open_chat(alice, "bob")
    person.message_row(alice, "Hello alice")
    bob.quit()
    alice.quit()

    path = store_path(alice)
    # The world's /tmp is in memory, where nothing is ever cold: the app's
    # data folder and the two stores move to the disk under the artifacts.
    disk = os.path.join(world.artifacts, "on-disk")
    shutil.rmtree(disk, ignore_errors=True)
    shutil.copytree(os.path.dirname(path), os.path.join(disk, "data"))
    subprocess.run(["mount", "--bind", os.path.join(disk, "data"), os.path.dirname(path)],
                   check=True)
    folder = os.path.join(disk, "stores")
    os.makedirs(folder, exist_ok=True)
    small = os.path.join(folder, "one-message.sqlite")
    large = os.path.join(folder, "long-history.sqlite")
    # The app keeps its last changes in the write-ahead log: copied through
    # SQLite, which reads the two together.
    for copy in (small, large):
        source, target = sqlite3.connect(path), sqlite3.connect(copy)
        source.backup(target)
        target.execute("PRAGMA wal_checkpoint(TRUNCATE)")
        source.close()
        target.close()
    fill(large)
    world.log(f"stores: {os.path.getsize(small) / 1e6:.1f} MB and "
              f"{os.path.getsize(large) / 1e6:.1f} MB")

    figures = {"one message": [], "100k messages": []}
    for n in range(1, ROUNDS + 1):
        for label, source in (("one message", small), ("100k messages", large)):
            put_cold(source, path)
            listed, ready = one_start(world, alice)
            figures[label].append((listed, ready))
            line = (f"round {n}, {label}: chat list after {listed:.2f} s, "
                    f"answering after the connect at {ready:.2f} s")
            world.log(line)
            print(line, flush=True)

    def summary(label, which):
        values = sorted(f[which] for f in figures[label])
        return values[0], statistics.median(values)

    for which, what in ((0, "chat list"), (1, "answering after the connect")):
        base = summary("one message", which)
        long = summary("100k messages", which)
        line = (f"{what}: one message min {base[0]:.2f} s, median {base[1]:.2f} s; "
                f"100k messages min {long[0]:.2f} s, median {long[1]:.2f} s; "
                f"ratio of medians {long[1] / base[1]:.2f}, of minimums {long[0] / base[0]:.2f}")
        world.log(line)
        print(line, flush=True)
    subprocess.run(["umount", os.path.dirname(path)], check=True)
    shutil.rmtree(disk, ignore_errors=True)
