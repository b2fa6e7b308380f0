import QtQuick
import QtTest
import Kandro.Notes
import Kandro.Testing

// The enlarged video note as the chat screen hosts it: a view made for each
// note, its square's side in the chat's space, growing out of its bubble and
// shrinking back into it, playing a real note from its start with a played
// mark once, pausing and resuming on a click, closing on the backdrop and at
// the note's end.
Item {
    id: window
    width: 1000
    height: 800

    VideoNoteFocus {
        id: focus
    }
    // A bubble's stand-in, low on the left as in a chat.
    Rectangle {
        id: bubble
        x: 40
        y: 560
        width: 200
        height: 200
        color: "grey"
    }
    FocusedVideoNoteOverlay {
        id: overlay
        anchors.fill: parent
        noteFocus: focus
    }

    Connections {
        id: sizes
        target: null
        function onWidthChanged() {
            test.widths.push(sizes.target.width);
        }
    }

    TestCase {
        id: test
        name: "VideoNoteFocusView"
        when: windowShown

        property string notePath: ""
        readonly property var view: overlay.item
        // The square's widths as it moves.
        property var widths: []

        function initTestCase() {
            notePath = TestNotes.makeVideoNote("focus-note", 3.0);
            verify(notePath.length > 0, "ffmpeg made the note");
        }

        function cleanup() {
            sizes.target = null;
            widths = [];
            focus.close();
            window.width = 1000;
            window.height = 800;
        }

        function part(name) {
            verify(view, "no view");
            const item = findChild(view, name);
            verify(item, "no item named " + name);
            return item;
        }

        function settle() {
            verify(view, "no view");
            tryCompare(view, "stage", "open", 3000);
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
            settle();
            const square = part("videoNote.focus");
            compare(square.width, data.side);
            compare(square.height, data.side);
            compare(square.x, (data.w - data.side) / 2);
            compare(part("videoNote.focusRing").radius, data.side / 4);
        }

        function test_theSquareGrowsOutOfItsBubbleAndShrinksBackIntoIt() {
            focus.origin = bubble;
            focus.open("f-grow", notePath, true);
            const square = part("videoNote.focus");
            // It starts on the bubble, not in the middle.
            compare(square.x, bubble.x);
            compare(square.y, bubble.y);
            compare(square.width, bubble.width);
            sizes.target = square;
            shot("opening");
            settle();
            verify(widths.some(w => w > 200 && w < 480), "it grew by steps: " + widths);
            compare(square.width, 480);
            compare(square.x, 260);
            compare(square.y, 160);
            shot("open");

            mouseClick(overlay, 10, 10);
            compare(view.stage, "closing");
            compare(view.playback.hasPlayer, false, "the sound stops at once");
            compare(focus.focusedId, "f-grow", "the note closes once the square is back");
            widths = [];
            tryCompare(focus, "focusedId", "", 3000);
            verify(widths.some(w => w > 200 && w < 480), "it shrank by steps: " + widths);
            verify(widths[widths.length - 1] < 210, "back to the bubble's size");
            compare(overlay.item, null, "the view is gone");
            compare(focus.origin, null);
        }

        function test_aClickDuringTheEntranceStillCloses() {
            focus.origin = bubble;
            focus.open("f-early", "", false);
            const square = part("videoNote.focus");
            compare(view.stage, "opening");
            // The backdrop beside the bubble, while the square is still small.
            mouseClick(overlay, 600, 100);
            compare(view.stage, "closing");
            tryCompare(focus, "focusedId", "", 3000);
            compare(overlay.item, null);
        }

        function test_everyNoteGetsAFreshView() {
            focus.open("f-one", "", false);
            settle();
            const first = view;
            mouseDrag(part("videoNote.focus"), 240, 240, 120, 0);
            verify(first.dragX > 60);
            // Another note opened straight away, then the same note again.
            focus.open("f-two", "", false);
            verify(view !== first, "a new view for another note");
            compare(view.dragX, 0, "without the drag");
            const second = view;
            focus.close();
            compare(overlay.item, null, "closed from outside: gone at once");
            focus.open("f-two", "", false);
            verify(view !== second, "a new view on every opening");
        }

        function test_aReceivedNotePlaysOnceMarkedAndClosesAtItsEnd() {
            const played = TestNotes.mediaPlayed;
            focus.open("f-a", notePath, false);
            verify(view.visible);
            tryCompare(view.playback, "isPlaying", true, 5000);
            compare(TestNotes.mediaPlayed, played + 1, "marked played on opening");
            verify(!part("videoNote.focusPlay").visible);
            settle();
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
            compare(overlay.item, null);
        }

        function test_theBackdropClosesItAndAnOwnNoteIsNotMarked() {
            const played = TestNotes.mediaPlayed;
            focus.open("f-own", notePath, true);
            tryCompare(view.playback, "isPlaying", true, 5000);
            settle();
            compare(TestNotes.mediaPlayed, played);
            // Paused first, so that only the backdrop can close it.
            mouseClick(part("videoNote.focus"));
            compare(view.playback.isPlaying, false);
            mouseClick(overlay, 20, 20);
            compare(view.stage, "closing");
            compare(view.playback.hasPlayer, false);
            tryCompare(focus, "focusedId", "", 3000);
        }

        function test_withoutAFileNothingPlaysAndTheSquareDrags() {
            focus.open("f-none", "", false);
            settle();
            const square = part("videoNote.focus");
            mouseClick(square);
            compare(view.playback.hasPlayer, false);
            verify(part("videoNote.focusPlay").visible);
            const x0 = square.x;
            mouseDrag(square, 240, 240, 120, 0);
            verify(square.x > x0 + 60, "dragged to the right");
            compare(focus.focusedId, "f-none", "a drag does not close it");
            // It stays inside the chat however far it is dragged.
            mouseDrag(square, 240, 240, 400, 0);
            compare(square.x + square.width, window.width);
        }
    }
}
