import QtQuick
import QtTest
import Kandro.Notes
import Kandro.Testing

Item {
    id: host
    width: 420
    height: 60

    Component {
        id: stripComponent
        RecordingStrip {
            width: 400
            recorder: TestNotes.recorder
            player: TestNotes.player
            chain: TestNotes.chain
        }
    }

    TestCase {
        name: "RecordingStrip"
        when: windowShown

        function init() {
            TestNotes.reset();
        }

        function part(strip, name) {
            const item = findChild(strip, name);
            verify(item, "no item named " + name);
            return item;
        }

        function shown(strip) {
            const names = ["recording.liveDot", "recording.trash", "recording.elapsed",
                           "recording.levels", "recording.spinner", "recording.cancelHint",
                           "recording.voicePreview"];
            return names.filter(n => part(strip, n).visible).map(n => n.replace("recording.", ""));
        }

        function shot(strip, name) {
            if (TestNotes.shots.length === 0)
                return;
            wait(50);
            const done = strip.grabToImage(result => result.saveToFile(
                TestNotes.shots + "/recording-strip-" + name + ".png"));
            verify(done);
            wait(50);
        }

        function test_a_voice_note_from_recording_to_discard() {
            const strip = createTemporaryObject(stripComponent, host);
            verify(!strip.visible);
            const recorder = TestNotes.recorder;
            recorder.start();
            tryCompare(recorder, "phase", "recording", 2000);
            verify(strip.visible);
            compare(shown(strip), ["liveDot", "elapsed", "levels", "cancelHint"]);
            compare(part(strip, "recording.elapsed").text, "0:00");
            TestNotes.speak(0.4);
            tryCompare(part(strip, "recording.levels").children, "length", 21, 2000);
            TestNotes.advance(65.9);
            compare(part(strip, "recording.elapsed").text, "1:05");
            shot(strip, "recording");

            recorder.lock();
            compare(shown(strip), ["trash", "elapsed", "levels"]);
            shot(strip, "locked");

            TestNotes.speak(1.0);
            recorder.stop();
            compare(recorder.phase, "preview");
            compare(shown(strip), ["trash", "voicePreview"]);
            const preview = part(strip, "recording.voicePreview");
            compare(findChild(preview, "voice.time").text, "0:01");
            compare(findChild(preview, "voice.play").symbol, "play.fill");
            shot(strip, "preview");

            const trash = part(strip, "recording.trash");
            // The row lays out its items on the next polish.
            tryVerify(() => trash.width > 0 && preview.x > trash.x, 2000);
            mouseClick(trash);
            compare(recorder.phase, "idle");
            verify(!strip.visible);
            verify(!recorder.preview.hasNote);
        }

        function test_a_short_note_goes_back_to_idle() {
            const strip = createTemporaryObject(stripComponent, host);
            const recorder = TestNotes.recorder;
            recorder.start();
            tryCompare(recorder, "phase", "recording", 2000);
            TestNotes.speak(0.3);
            recorder.stop();
            compare(recorder.phase, "idle");
            verify(!strip.visible);
            compare(recorder.error, "");
        }
    }
}
