import QtQuick
import QtQuick.Controls
import QtTest
import Kandro.Composer
import Kandro.Testing

// The composer with the chat screen's recorder: holding the record button
// swaps the field for the recording strip, and the finished voice note goes
// out through the chat view model's media send path.
Item {
    id: root
    width: 480
    height: 300

    ComposerRow {
        id: composer
        y: 200
        width: 460
        chatViewModel: Fixture.chatViewModel
        connected: Fixture.session.connected
        recorder: Fixture.recorder
    }

    TestCase {
        name: "ComposerRecording"
        when: windowShown

        property var vm: Fixture.chatViewModel
        property var recorder: Fixture.recorder

        function initTestCase() {
            Fixture.connectAs("carol");
            tryCompare(Fixture.session, "connected", true, 10000);
            vm.target = "dave";
        }

        function init() {
            vm.composer.setInputText("");
            recorder.cancel();
            compare(recorder.phase, "idle");
            if (!recorder.isVoice)
                recorder.toggleKind();
            compare(recorder.kindRaw, "voice");
        }

        function shown(name) {
            const item = findChild(composer, name);
            return item !== null && item.visible && item.parent.visible;
        }

        function hold() {
            const button = findChild(composer, "chatDetail.record");
            verify(button);
            verify(shown("chatDetail.record"));
            mousePress(button, button.width / 2, button.height / 2);
            tryCompare(recorder, "phase", "recording", 3000);
            return button;
        }

        function test_holdingShowsTheStripAndTheNoteIsSentAsVoice() {
            const before = Fixture.sentMedia().length;
            const button = hold();
            // The strip stands in for the attach button and the field.
            verify(shown("chatDetail.recordingStrip"));
            verify(shown("recording.strip"));
            verify(!shown("chatDetail.fieldBox"));
            verify(!shown("chatDetail.attach"));
            verify(shown("recording.liveDot"));
            Fixture.speak(1.2);
            // Slide up: locked, the stop control takes the place of the button.
            mouseMove(button, button.width / 2, button.height / 2 - 81);
            mouseRelease(button, button.width / 2, button.height / 2 - 81);
            compare(recorder.phase, "recordingLocked");
            verify(shown("recording.stop"));
            verify(shown("recording.trash"));
            mouseClick(findChild(composer, "recording.stop"));
            tryCompare(recorder, "phase", "preview", 5000);
            verify(shown("recording.send"));
            mouseClick(findChild(composer, "recording.send"));
            compare(recorder.phase, "idle");
            verify(shown("chatDetail.fieldBox"));
            verify(!shown("chatDetail.recordingStrip"));
            tryVerify(() => Fixture.sentMedia().length === before + 1, 5000);
            const payload = JSON.parse(Fixture.sentMedia()[before]);
            compare(payload.type, "voice");
            verify(payload.duration_ms >= 1100 && payload.duration_ms <= 1300, payload.duration_ms);
        }

        // While a recording is held the button's circle grows past the
        // button; the "Cancel" hint beside it stays clear of it.
        function test_theHeldCircleLeavesTheCancelHintUncovered() {
            const button = hold();
            const hint = findChild(composer, "recording.cancelHint");
            tryVerify(() => hint.visible);
            const circle = findChild(button, "record.circle");
            tryCompare(circle, "width", 64);
            waitForRendering(composer);
            const hintRight = hint.mapToItem(composer, hint.width, 0).x;
            const circleLeft = circle.mapToItem(composer, 0, 0).x;
            mouseRelease(button, button.width / 2, button.height / 2);
            recorder.cancel();
            verify(hintRight <= circleLeft, "the circle covers " + (hintRight - circleLeft) + " of the hint");
        }

        function test_trashInTheStripReturnsToTheFieldAndSendsNothing() {
            const before = Fixture.sentMedia().length;
            const button = hold();
            Fixture.speak(0.8);
            mouseMove(button, button.width / 2, button.height / 2 - 81);
            mouseRelease(button, button.width / 2, button.height / 2 - 81);
            compare(recorder.phase, "recordingLocked");
            const trash = findChild(composer, "recording.trash");
            // The strip lays out its items on the next polish.
            tryVerify(() => trash.width > 0 && shown("recording.elapsed"), 2000);
            waitForRendering(composer);
            mouseClick(trash);
            compare(recorder.phase, "idle");
            verify(shown("chatDetail.fieldBox"));
            verify(shown("chatDetail.record"));
            compare(Fixture.sentMedia().length, before);
        }

        // Clicks on the record button reach the editor mode where the
        // screen offers it; a hold there asks for the post composer instead
        // of recording.
        function test_theEditorModeOpensThePostComposer() {
            composer.offersEditor = true;
            const asked = signalSpy.createObject(composer, {
                target: composer,
                signalName: "writePostRequested"
            });
            try {
                const button = findChild(composer, "chatDetail.record");
                for (let i = 0; i < 3 && button.Accessible.name !== "Write in the editor"; ++i)
                    mouseClick(button);
                compare(button.Accessible.name, "Write in the editor");
                mousePress(button, button.width / 2, button.height / 2);
                tryCompare(asked, "count", 1, 3000);
                mouseRelease(button, button.width / 2, button.height / 2);
                compare(recorder.phase, "idle", "no recording in the editor mode");
                // A click leaves the editor mode again.
                mouseClick(button);
                verify(button.Accessible.name !== "Write in the editor");
                compare(asked.count, 1);
            } finally {
                asked.destroy();
                composer.offersEditor = false;
            }
        }

        Component {
            id: signalSpy
            SignalSpy {}
        }

        function test_typedTextKeepsTheSendButton() {
            vm.composer.setInputText("hello");
            verify(shown("chatDetail.send"));
            verify(!shown("chatDetail.record"));
            vm.composer.setInputText("");
            verify(shown("chatDetail.record"));
        }
    }
}
