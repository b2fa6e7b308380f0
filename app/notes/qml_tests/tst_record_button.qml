import QtQuick
import QtTest
import Kandro.Notes
import Kandro.Testing

Item {
    id: host
    width: 300
    height: 300

    Component {
        id: buttonComponent
        RecordButton {
            x: 200
            y: 200
            recorder: TestNotes.recorder
        }
    }

    TestCase {
        name: "RecordButton"
        when: windowShown

        function init() {
            TestNotes.reset();
        }

        function make() {
            const button = createTemporaryObject(buttonComponent, host);
            verify(button);
            return button;
        }

        function hold(button) {
            mousePress(button, 17, 17);
            tryCompare(TestNotes.recorder, "phase", "recording", 3000);
        }

        function test_a_click_changes_the_kind_and_records_nothing() {
            const button = make();
            compare(TestNotes.recorder.kindRaw, "voice");
            compare(button.Accessible.name, "Record voice message");
            mouseClick(button, 17, 17);
            compare(TestNotes.recorder.kindRaw, "videoNote");
            compare(TestNotes.recorder.phase, "idle");
            mouseClick(button, 17, 17);  // no editor here: back to voice
            compare(TestNotes.recorder.kindRaw, "voice");
        }

        // Pixels of the button's square that differ from its top left corner,
        // as the window shows them.
        function paintedPixels(button) {
            const image = grabImage(host);
            let painted = 0;
            const corner = image.pixel(button.x, button.y);
            for (let x = button.x; x < button.x + button.width; ++x) {
                for (let y = button.y; y < button.y + button.height; ++y) {
                    if (!Qt.colorEqual(image.pixel(x, y), corner))
                        ++painted;
                }
            }
            return painted;
        }

        // Each kind a click goes through, the editor's too, shows its symbol.
        function test_every_kind_shows_its_symbol() {
            const button = createTemporaryObject(buttonComponent, host, {hasEditor: true});
            const seen = [];
            for (let i = 0; i < 3; ++i) {
                const label = button.Accessible.name;
                seen.push(label);
                tryVerify(() => paintedPixels(button) > 20, 3000, label + ": the button draws nothing");
                mouseClick(button, 17, 17);
            }
            compare(seen, ["Record voice message", "Record video message", "Write in the editor"]);
        }

        // No camera here: a hold records a voice note whatever kind is
        // stored, and clicks never switch to video notes.
        function test_without_a_camera_a_hold_records_a_voice_note() {
            const button = createTemporaryObject(buttonComponent, host, {
                "recorder": TestNotes.voiceOnlyRecorder
            });
            verify(button);
            TestNotes.recorder.toggleKind();  // the stored kind: video notes
            compare(TestNotes.recorder.kindRaw, "videoNote");
            compare(TestNotes.voiceOnlyRecorder.kindRaw, "voice");
            compare(button.Accessible.name, "Record voice message");
            mouseClick(button, 17, 17);
            compare(TestNotes.voiceOnlyRecorder.kindRaw, "voice");
            mousePress(button, 17, 17);
            tryCompare(TestNotes.voiceOnlyRecorder, "phase", "recording", 3000);
            compare(TestNotes.voiceOnlyRecorder.error, "");
            TestNotes.speak(1.0);
            mouseRelease(button, 17, 17);
            compare(TestNotes.voiceOnlyRecorder.phase, "preview");
            compare(TestNotes.voiceOnlyRecorder.preview.type, "voice");
            TestNotes.voiceOnlyRecorder.cancel();
        }

        function test_slides_cancel_and_lock() {
            const button = make();
            hold(button);
            verify(findChild(button, "record.lockHint").visible);
            mouseMove(button, 17 - 80, 17);  // exactly 80: nothing yet
            compare(TestNotes.recorder.phase, "recording");
            mouseMove(button, 17 - 81, 17 - 81);  // left and up: cancels
            compare(TestNotes.recorder.phase, "idle");
            mouseRelease(button, 17 - 81, 17 - 81);
            compare(TestNotes.recorder.kindRaw, "voice");  // the hold's click is swallowed

            hold(button);
            mouseMove(button, 17, 17 - 81);
            compare(TestNotes.recorder.phase, "recordingLocked");
            mouseRelease(button, 17, 17 - 81);
            compare(TestNotes.recorder.phase, "recordingLocked");
            TestNotes.recorder.cancel();
        }

        function test_release_stops_a_held_recording() {
            const button = make();
            hold(button);
            TestNotes.speak(0.2);
            mouseRelease(button, 17, 17);
            // Too short to keep: back to idle without a text.
            compare(TestNotes.recorder.phase, "idle");
            compare(TestNotes.recorder.error, "");
        }

        function test_moving_before_the_hold_starts_nothing() {
            const button = make();
            mousePress(button, 17, 17);
            const timer = findChild(button, "record.holdTimer");
            verify(timer);
            verify(timer.running);
            mouseMove(button, 17 + 11, 17);
            // The long press has failed: its timer will not fire.
            verify(!timer.running);
            compare(TestNotes.recorder.phase, "idle");
            mouseRelease(button, 17 + 11, 17);
            compare(TestNotes.recorder.kindRaw, "voice");
        }
    }
}
