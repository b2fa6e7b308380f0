import QtQuick
import QtQuick.Controls
import QtTest
import Kandro.Notes
import Kandro.Testing

Item {
    id: window
    width: 480
    height: 400

    RecordingAlert {
        id: alert
        recorder: TestNotes.recorder
    }

    TestCase {
        name: "RecordingAlert"
        when: windowShown

        function init() {
            TestNotes.reset();
            TestNotes.recorder.error = "";
        }

        function test_anErrorShowsOnceAndOkClearsIt() {
            verify(!alert.opened);
            TestNotes.recorder.error = "The microphone is not available.";
            tryCompare(alert, "opened", true);
            compare(alert.title, "Recording");
            compare(alert.contentItem.objectName, "recordingAlert.text");
            compare(alert.contentItem.text, "The microphone is not available.");
            mouseClick(findChild(alert.footer, "recordingAlert.ok"));
            tryCompare(alert, "visible", false);
            compare(TestNotes.recorder.error, "");
            // The next error shows again.
            TestNotes.recorder.error = "Voice and video messages cannot be recorded during a call.";
            tryCompare(alert, "opened", true);
            alert.close();
            tryCompare(alert, "visible", false);
            compare(TestNotes.recorder.error, "", "any way of closing clears it");
        }
    }
}
