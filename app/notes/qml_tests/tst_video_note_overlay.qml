import QtQuick
import QtMultimedia
import QtTest
import Kandro.Notes
import Kandro.Ui
import Kandro.Testing

// The video note overlay over a stand-in camera: nothing for voice notes,
// the camera's picture with the red ring and the switch while recording,
// the picture alone while processing, and the finished note playing by
// itself in preview with a ring that follows it.
Item {
    id: window
    width: 640
    height: 600

    VideoNoteOverlay {
        id: overlay
        anchors.fill: parent
        recorder: TestNotes.recorder
    }

    TestCase {
        name: "VideoNoteOverlay"
        when: windowShown

        property string notePath: ""

        function initTestCase() {
            notePath = TestNotes.makeVideoNote("overlay-note", 0.8);
            verify(notePath.length > 0, "ffmpeg made the note");
        }

        function cleanup() {
            TestNotes.reset();
        }

        function part(name) {
            const item = findChild(overlay, name);
            verify(item, "no item named " + name);
            return item;
        }

        function shot(name) {
            if (TestNotes.shots.length === 0)
                return;
            wait(100);
            const done = window.grabToImage(result => result.saveToFile(TestNotes.shots + "/video-note-overlay-" + name + ".png"));
            verify(done);
            wait(50);
        }

        function test_aVoiceNoteShowsNothingOverTheChat() {
            TestNotes.useKind("voice");
            TestNotes.recorder.start();
            tryCompare(TestNotes.recorder, "phase", "recording", 2000);
            verify(!part("recording.overlay").visible);
            verify(!part("recording.camera").active);
        }

        function test_aVideoNoteFromRecordingToPreview() {
            TestNotes.useKind("videoNote");
            const recorder = TestNotes.recorder;
            verify(!part("recording.overlay").visible, "nothing while idle");
            recorder.start();
            tryCompare(recorder, "phase", "recording", 2000);
            const square = part("recording.videoPreview");
            verify(part("recording.overlay").visible);
            compare(square.width, 260);
            compare(square.height, 260);
            const shadow = part("recording.shadow");
            verify(shadow.visible);
            compare(shadow.spread, 8);
            // The camera's picture reaches the square.
            const camera = part("recording.camera");
            verify(camera.active);
            tryCompare(camera.item.sourceRect, "width", 64, 2000);
            compare(camera.item.fillMode, VideoOutput.PreserveAspectCrop);
            const ring = part("recording.ring");
            verify(ring.visible);
            compare(String(ring.color), String(AppPalette.red));
            const button = part("recording.switchCamera");
            verify(button.visible);
            const before = TestNotes.cameraSwitches;
            mouseClick(button);
            compare(TestNotes.cameraSwitches, before + 1);

            // Half closed at 60 s, closed at 120 s (the ring's animation ends).
            TestNotes.advance(60);
            tryCompare(ring, "fraction", 0.5, 2000);
            shot("recording");
            recorder.lock();
            verify(button.visible, "also while locked");

            recorder.stop();
            tryCompare(recorder, "phase", "preview", 5000);
            verify(recorder.preview.hasNote);
            verify(!button.visible);
            verify(!part("recording.camera").active);
            // The finished note plays by itself; the ring follows it.
            const playback = recorder.preview.videoPlayback;
            tryCompare(playback, "isPlaying", true, 5000);
            verify(part("recording.playbackView").active);
            verify(ring.visible);
            tryVerify(() => ring.fraction > 0.3, 5000);
            shot("preview-playing");
            tryCompare(playback, "isPlaying", false, 10000);
            verify(part("recording.playBadge").visible, "the badge while it does not play");
            mouseClick(square);
            tryCompare(playback, "isPlaying", true, 2000);

            // Leaving the preview stops it.
            recorder.cancel();
            compare(recorder.phase, "idle");
            verify(!playback.hasPlayer);
            verify(!part("recording.overlay").visible);
        }

        function test_theRingClosesAtTheLimit() {
            TestNotes.useKind("videoNote");
            TestNotes.recorder.start();
            tryCompare(TestNotes.recorder, "phase", "recording", 2000);
            TestNotes.advance(119.9);
            tryCompare(part("recording.ring"), "fraction", 119.9 / 120, 2000);
        }

        function test_theSquareStaysWhereItIsDropped() {
            TestNotes.useKind("videoNote");
            TestNotes.recorder.start();
            tryCompare(TestNotes.recorder, "phase", "recording", 2000);
            const stack = part("recording.overlay");
            const x0 = stack.x, y0 = stack.y;
            compare(x0, (window.width - stack.width) / 2);
            mouseDrag(part("recording.videoPreview"), 130, 130, -100, -80);
            verify(stack.x < x0 - 50, "moved left");
            verify(stack.y < y0 - 40, "moved up");
            const x1 = stack.x;
            window.width = 700;
            compare(stack.x, x1, "stays where it was dropped");
            window.width = 640;
        }
    }
}
