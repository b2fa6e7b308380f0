"""A large file carried whole over a slow link, on each transport."""

import os
import time

from harness import person
from harness import steps_file_resend as links
from harness import steps_files_notifications as files
from harness.scenario import scenario

LARGE_FILE = "archive-200.bin"
LARGE_SIZE = 200 * 1024 * 1024


def _download_over(world, transport):
    if transport == "h3":
        # Both speak "h3" in their handshake: the port an app set to HTTP/3
        # dials is raw QUIC's unless the server gives it to HTTP/3.
        world.server.serve_http3_on_443()
    alice = world.app("alice")
    bob = world.app("bob")
    for app in (alice, bob):
        app.transport = transport
        app.start(signed_in=True)
    large = files.random_file(os.path.join(alice.home, "Documents", LARGE_FILE), LARGE_SIZE)
    downloaded = os.path.join(bob.downloads, LARGE_FILE)
    try:
        large_sum = files.sha256(large)
        alice.bring_to_front()
        person.new_chat(alice, "bob")
        person.send_text(alice, "The archive is coming")
        files.attach(alice, "Files")
        files.choose_in_file_dialog(alice, large)
        row_at_alice = lambda: files.file_row(alice, LARGE_FILE, timeout=5)  # noqa: E731
        files.wait_button_in_row(alice, row_at_alice, "Open", timeout=300)

        links.slow_loopback(world, mbit=80)
        person.open_chat(bob, "alice")
        row_at_bob = lambda: files.file_row(bob, LARGE_FILE, timeout=5)  # noqa: E731
        files.wait_button_in_row(bob, row_at_bob, "Download", timeout=120).click()
        started = time.monotonic()
        files.wait_button_in_row(bob, row_at_bob, "Open", timeout=1200)
        took = time.monotonic() - started
        world.log(f"{transport}: {LARGE_SIZE / took / 1e6:.1f} MB/s, {took:.0f} s")
        assert files.sha256(downloaded) == large_sum, "the file bob downloaded is not alice's"
    finally:
        for path in (large, downloaded):
            if os.path.exists(path):
                os.remove(path)


for _transport in ("quic", "ws", "h2", "grpc", "h3"):
    def _scenario(world, transport=_transport):
        _download_over(world, transport)
    _scenario.__name__ = f"large_download_over_a_slow_link_over_{_transport}"
    _scenario.__doc__ = (f"Alice sends bob a 200 MB file; over a link of 80 Mbit/s bob's app "
                         f"downloads it whole over {_transport}.")
    scenario(accounts=("alice", "bob"), timeout=900, slow=True)(_scenario)
