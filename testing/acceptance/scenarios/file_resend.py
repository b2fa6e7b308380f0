"""Files sent again after their transfer was cut."""

import os

from harness import person
from harness import steps_file_resend as resend
from harness import steps_files_notifications as files
from harness.scenario import scenario
from harness.wait import until

BIG_FILE = "site-survey.bin"
BIG_SIZE = 40 * 1024 * 1024
INTERRUPTED = "Interrupted: the connection was lost"


@scenario(accounts=("alice", "bob"), timeout=480, slow=True)
def resend_after_a_server_restart(world):
    """Alice sends bob a large file; the server is killed while it is on
    its way and started again: her row says the transfer was cut and offers
    Resend, which brings bob the file whole."""
    alice = world.app("alice").start(signed_in=True)
    bob = world.app("bob").start(signed_in=True)
    big = files.random_file(os.path.join(alice.home, "Documents", BIG_FILE), BIG_SIZE)
    big_sum = files.sha256(big)

    alice.bring_to_front()
    person.new_chat(alice, "bob")
    person.send_text(alice, "The survey is coming")
    resend.slow_loopback(world, mbit=40)

    files.attach(alice, "Files")
    files.choose_in_file_dialog(alice, big)
    row_at_alice = lambda: files.file_row(alice, BIG_FILE, timeout=5)  # noqa: E731
    files.wait_button_in_row(alice, row_at_alice, "Cancel", timeout=60)

    # The server goes away under the upload: her row says the transfer was
    # cut off and offers it again.
    world.server.kill()
    files.wait_button_in_row(alice, row_at_alice, "Resend", timeout=120)
    info = files.file_info(row_at_alice())
    assert info == "41.9 MB \u00b7 Ready \u00b7 " + INTERRUPTED, f"alice's row reads {info!r}"

    # Back with the server, the row still says it until she sends again.
    world.server.start()
    person.wait_connection_state(alice, "Connected", timeout=90)
    person.open_chat(alice, "bob")
    info = files.file_info(row_at_alice())
    assert info == "41.9 MB \u00b7 Ready \u00b7 " + INTERRUPTED, f"alice's row reads {info!r}"
    files.wait_button_in_row(alice, row_at_alice, "Resend").click()
    files.wait_button_in_row(alice, row_at_alice, "Open", timeout=180)
    info = files.file_info(row_at_alice())
    assert info.startswith("41.9 MB \u00b7 Done"), f"alice's sent file reads {info!r}"

    # Bob has one row of it, and his copy is hers to the byte.
    person.open_chat(bob, "alice")
    row_at_bob = lambda: files.file_row(bob, BIG_FILE, timeout=5)  # noqa: E731
    files.wait_button_in_row(bob, row_at_bob, "Download", timeout=60).click()
    files.wait_button_in_row(bob, row_at_bob, "Open", timeout=180)
    downloaded = os.path.join(bob.downloads, BIG_FILE)
    assert os.path.isfile(downloaded), f"nothing at {downloaded}: {os.listdir(bob.downloads)}"
    assert files.sha256(downloaded) == big_sum, "the file bob downloaded is not alice's"
    assert len(files.file_rows(bob, BIG_FILE)) == 1, "bob's chat shows the file more than once"


WAITING = "Waiting for the connection"
SURVEY = "survey-2.bin"
PLAN = "floor-plan.bin"


@scenario(accounts=("alice", "bob"), timeout=480, slow=True)
def transfers_wait_for_the_server(world):
    """The server is killed while bob downloads one file and alice uploads
    another: within seconds both rows say they wait for the connection.
    Alice cancels hers, which ends it at once; bob's, cut off, says so once
    the server is back, and downloading it again brings him the file whole."""
    alice = world.app("alice").start(signed_in=True)
    bob = world.app("bob").start(signed_in=True)
    documents = os.path.join(alice.home, "Documents")
    survey = files.random_file(os.path.join(documents, SURVEY), BIG_SIZE)
    survey_sum = files.sha256(survey)
    plan = files.random_file(os.path.join(documents, PLAN), BIG_SIZE)
    try:
        alice.bring_to_front()
        person.new_chat(alice, "bob")
        person.send_text(alice, "Two files for you")
        files.attach(alice, "Files")
        files.choose_in_file_dialog(alice, survey)
        survey_at_alice = lambda: files.file_row(alice, SURVEY, timeout=5)  # noqa: E731
        files.wait_button_in_row(alice, survey_at_alice, "Open", timeout=180)

        # A slow link, so that both transfers are under way when the server goes.
        resend.slow_loopback(world, mbit=20)
        person.open_chat(bob, "alice")
        survey_at_bob = lambda: files.file_row(bob, SURVEY, timeout=5)  # noqa: E731
        files.wait_button_in_row(bob, survey_at_bob, "Download", timeout=60).click()
        files.wait_button_in_row(bob, survey_at_bob, "Cancel", timeout=60)
        alice.bring_to_front()
        files.attach(alice, "Files")
        files.choose_in_file_dialog(alice, plan)
        plan_at_alice = lambda: files.file_row(alice, PLAN, timeout=5)  # noqa: E731
        files.wait_button_in_row(alice, plan_at_alice, "Cancel", timeout=60)

        world.server.kill()
        for app, row in ((alice, plan_at_alice), (bob, survey_at_bob)):
            until(lambda: files.file_info(row()).endswith(" \u00b7 " + WAITING),
                  f"{app.name}'s transfer to say it waits", timeout=5,
                  describe=lambda _, row=row: repr(files.file_info(row())))
        # Cancel works while the server is away: the upload ends at once, as
        # she asked, not as one the connection cut off.
        files.wait_button_in_row(alice, plan_at_alice, "Cancel", timeout=5).click()
        files.wait_button_in_row(alice, plan_at_alice, "Resend", timeout=5)
        assert files.file_info(plan_at_alice()) == "41.9 MB \u00b7 Ready", \
            f"alice's cancelled row reads {files.file_info(plan_at_alice())!r}"

        # Back with the server, bob's download, cut off, says so; he fetches it
        # again and has her file to the byte.
        world.server.start()
        until(lambda: files.file_info(survey_at_bob()) == "41.9 MB \u00b7 Ready \u00b7 " + INTERRUPTED,
              "bob's row to say the connection cut his download", timeout=90,
              describe=lambda _: repr(files.file_info(survey_at_bob())))
        files.wait_button_in_row(bob, survey_at_bob, "Download").click()
        files.wait_button_in_row(bob, survey_at_bob, "Open", timeout=180)
        downloaded = os.path.join(bob.downloads, SURVEY)
        assert files.sha256(downloaded) == survey_sum, "the file bob downloaded is not alice's"
        assert files.file_info(plan_at_alice()) == "41.9 MB \u00b7 Ready", \
            f"alice's cancelled row reads {files.file_info(plan_at_alice())!r}"
    finally:
        for path in (survey, plan, os.path.join(bob.downloads, SURVEY)):
            if os.path.exists(path):
                os.remove(path)
