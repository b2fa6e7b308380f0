import QtQuick
import QtTest
import Kandro.Notes
import Kandro.Testing

// The enlarged video note: its square's side in the chat's space, playing a
// real note from its start with a played mark once, pausing and resuming on
// a click, closing on the backdrop and at the note's end.
Item {
    id: window
    width: 1000
    height: 800

    VideoNoteFocus {
        id: focus
    }
    VideoNoteFocusView {
        id: view
        anchors.fill: parent
        noteFocus: focus
    }

    TestCase {
        name: "VideoNoteFocusView"
        when: windowShown

        property string notePath: ""

        function initTestCase() {
            notePath = TestNotes.makeVideoNote("focus-note", 1.0);
            verify(notePath.length > 0, "ffmpeg made the note");
        }

        function cleanup() {
            focus.close();
            window.width = 1000;
            window.height = 800;
        }

        function part(name) {
            const item = findChild(view, name);
            verify(item, "no item named " + name);
            return item;
        }

        function shot(name) {
            if (TestNotes.shots.length === 0)
                return;
            wait(100);
            const done = window.grabToImage(result => result.saveToFile(TestNotes.shots + "/video-note-focus-" + name + ".png"));
            verify(done);
            wait(50);
        }

        function test_theSquareFitsTheChat_data() {
            return [{
                    "tag": "1000x800",
                    "w": 1000,
                    "h": 800,
                    "side": 480
                }, {
                    "tag": "600x500",
                    "w": 600,
                    "h": 500,
                    "side": 468
                }, {
                    "tag": "300x900",
                    "w": 300,
                    "h": 900,
                    "side": 268
                }];
        }

        function test_theSquareFitsTheChat(data) {
            window.width = data.w;
            window.height = data.h;
            focus.open("f-size", "", false);
            const square = part("videoNote.focus");
            compare(square.width, data.side);
            compare(square.height, data.side);
            compare(square.x, (data.w - data.side) / 2);
            compare(part("videoNote.focusRing").radius, data.side / 4);
        }

        function test_aReceivedNotePlaysOnceMarkedAndClosesAtItsEnd() {
            const played = TestNotes.mediaPlayed;
            focus.open("f-a", notePath, false);
            verify(view.visible);
            tryCompare(view.playback, "isPlaying", true, 5000);
            compare(TestNotes.mediaPlayed, played + 1, "marked played on opening");
            verify(!part("videoNote.focusPlay").visible);
            tryVerify(() => view.playback.progress > 0.2, 5000);
            shot("playing");

            const square = part("videoNote.focus");
            mouseClick(square);
            compare(view.playback.isPlaying, false);
            verify(part("videoNote.focusPlay").visible);
            mouseClick(square);
            compare(view.playback.isPlaying, true);
            compare(TestNotes.mediaPlayed, played + 1, "pausing and resuming mark nothing");

            tryCompare(focus, "focusedId", "", 10000, "the end closes the view");
            verify(!view.visible);
            compare(view.playback.hasPlayer, false);
        }

        function test_theBackdropClosesItAndAnOwnNoteIsNotMarked() {
            const played = TestNotes.mediaPlayed;
            focus.open("f-own", notePath, true);
            tryCompare(view.playback, "isPlaying", true, 5000);
            compare(TestNotes.mediaPlayed, played);
            mouseClick(view, 20, 20);
            compare(focus.focusedId, "");
            compare(view.playback.hasPlayer, false);
        }

        function test_withoutAFileNothingPlaysAndTheSquareDrags() {
            focus.open("f-none", "", false);
            const square = part("videoNote.focus");
            mouseClick(square);
            compare(view.playback.hasPlayer, false);
            verify(part("videoNote.focusPlay").visible);
            const x0 = square.x;
            mouseDrag(square, 240, 240, 120, 0);
            verify(square.x > x0 + 60, "dragged to the right");
            verify(view.visible, "a drag does not close it");
        }
    }
}
