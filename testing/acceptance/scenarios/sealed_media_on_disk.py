"""What stays on disk of media received sealed."""

import os
import subprocess

from harness import person
from harness import steps_calls as calls
from harness import steps_files_notifications as files
from harness import steps_sealed_on_disk as disk
from harness import steps_shared_media as shared
from harness import steps_voice as voice
from harness.scenario import scenario
from harness.wait import until

CAPTION = "Stripes, sealed"
CLIP = "Test card, sealed"
SAID = "Hello bob, this note is only for you. One, two, three, four."


def test_card_video(path):
    """A four-second video with sound: a test card over a 440 Hz tone."""
    os.makedirs(os.path.dirname(path), exist_ok=True)
    subprocess.run(["ffmpeg", "-loglevel", "error", "-f", "lavfi", "-i",
                    "testsrc=duration=4:size=320x240:rate=15", "-f", "lavfi", "-i",
                    "sine=frequency=440:duration=4", "-pix_fmt", "yuv420p", "-c:a", "aac",
                    "-shortest", path], check=True, capture_output=True, timeout=60)
    return path


@scenario(accounts=("alice", "bob"), timeout=480, slow=True)
def no_clear_copy_of_sealed_media(world):
    """Alice sends bob a photo, a video and a voice note in their encrypted
    chat; bob sees the photo, plays the note and the video and opens the
    chat's shared media in the viewer: his folders hold each item once, as the message's own file, and
    besides them only the decoded sound of the note; after his app has
    ended at once and started again, only the three files, and the note
    still plays."""
    said = calls.speech(os.path.join(world.artifacts, "alice-says.wav"), SAID)
    alice = world.app("alice").start(signed_in=True)
    bob = world.app("bob").start(signed_in=True)
    original = files.striped_picture(os.path.join(alice.home, "Pictures", "stripes.png"))
    clip = test_card_video(os.path.join(alice.home, "Videos", "card.mp4"))

    alice.bring_to_front()
    person.new_chat(alice, "bob")
    files.send_photo_or_video(alice, original, CAPTION)
    # Bob sees the photo come in (before more rows push it up the chat).
    person.open_chat(bob, "alice")
    files.wait_picture_shown(bob, CAPTION, original)

    alice.bring_to_front()
    files.send_photo_or_video(alice, clip, CLIP, timeout=120)
    voice.record_and_send(alice, said)
    until(lambda: len(voice.notes_in_chat(alice)) == 1, "the note in alice's chat")

    voice.play_whole(bob, duration_s=30)
    # The video plays in the viewer opened from its bubble, and the viewer
    # opens again from the chat's shared media.
    video = files.media_bubble(bob, CLIP, timeout=120)
    assert video.name == "Video", f"bob's bubble of the clip reads {video.name!r}"
    video.click()
    shared.close_viewer(bob)
    shared.open_shared(bob, "alice", "Photos and Videos")
    shared.open_first_tile(bob, "Photos and Videos")
    shared.close_viewer(bob)

    # Each item is on his disk as the message's own file; besides them only
    # the decoded sound of the note he played, to play it again.
    media = disk.clear_media(bob)
    world.log("bob's clear media: " + "; ".join(f"{p} ({k})" for p, k in media))
    stored = [p for p, k in media if "/Media/" in p]
    assert sorted(k for p, k in media if p in stored) == ["JPEG", "MP4", "Ogg"], \
        f"bob's stored items: {media}"
    others = [(p, k) for p, k in media if p not in stored]
    assert [k for _, k in others] in ([], ["WAV"]) and \
        all("/cache/kandro/voice/" in p for p, _ in others), f"clear media beside them: {others}"
    for item in stored:
        copies = [p for p in disk.copies_of(bob, item) if p not in stored]
        assert copies == [], f"copies of {item}: {copies}"

    # His app ends at once and starts again: nothing but the three files.
    bob.kill()
    bob.start()
    media = disk.clear_media(bob)
    assert [p for p, _ in media] == sorted(stored), f"after the restart: {media}"

    # The note still plays, decoded again.
    person.open_chat(bob, "alice")
    voice.play_whole(bob, duration_s=30)
