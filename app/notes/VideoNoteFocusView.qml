pragma ComponentBehavior: Bound
import QtQuick
import Kandro.Ui
import Kandro.Notes

// The enlarged video note over the chat, made for one note (the note
// `noteFocus` names when the view is made): a dimmed backdrop that closes
// it on a click, and a large square that plays the note from its start
// with its own playback, pauses and resumes on a click, can be dragged, and
// closes when the note ends. The square grows out of the note's bubble
// (`noteFocus.origin`) on a spring and shrinks back into it when closed;
// only then is the note closed in `noteFocus`.
Item {
    id: view

    property VideoNoteFocus noteFocus
    property NoteServices notes
    readonly property real side: NoteRules.focusSide(width, height)
    readonly property alias playback: notePlayback
    // "opening" while the square grows out of its bubble, "open", and
    // "closing" while it shrinks back.
    readonly property alias stage: motion.stage
    // The note's file as it was when the view was made.
    readonly property string localPath: noteFocus ? noteFocus.localPath : ""

    // Where a drag has moved the square from the middle.
    property real dragX: 0
    property real dragY: 0
    readonly property rect place: Qt.rect((width - side) / 2 + dragX, (height - side) / 2 + dragY, side, side)

    VideoNotePlayback {
        id: notePlayback
        notes: view.notes
        // The view closes itself when the note ends.
        onFinished: view.close()
    }

    Component.onCompleted: {
        motion.start(originRect() || place, "opening");
        if (localPath.length > 0) {
            noteFocus.announcePlayed();
            notePlayback.toggle(localPath);
        }
    }
    Component.onDestruction: notePlayback.stop()

    // Stops the note and shrinks the square back into its bubble, then
    // closes the note. Once closing, further calls do nothing.
    function close() {
        if (motion.stage === "closing")
            return;
        notePlayback.stop();
        motion.start(square.shown, "closing");
    }

    // The bubble's frame in this view; null when the bubble is not known
    // or no longer shown.
    function originRect() {
        const from = noteFocus ? noteFocus.origin : null;
        if (!from || !from.visible || from.width <= 0)
            return null;
        return mapFromItem(from, 0, 0, from.width, from.height);
    }

    // The move between the bubble and the square; `share` runs along the
    // spring from `from` to the square's place (or, closing, the bubble).
    // Without a bubble to come from or go to, the square fades instead.
    QtObject {
        id: motion
        property string stage: "opening"
        property rect from
        property rect to
        property bool fades: false
        property real seconds: 0
        readonly property real share: NoteRules.focusSpring(seconds)

        function start(rect, next) {
            anim.stop();
            from = rect;
            stage = next;
            const bubble = view.originRect();
            fades = bubble === null;
            if (next === "closing")
                to = bubble || rect;
            seconds = 0;
            anim.start();
        }
    }
    NumberAnimation {
        id: anim
        target: motion
        property: "seconds"
        from: 0
        to: NoteRules.focusSpringSeconds()
        duration: NoteRules.focusSpringSeconds() * 1000
        onFinished: {
            if (motion.stage === "opening") {
                motion.stage = "open";
            } else if (view.noteFocus) {
                view.noteFocus.close();
            }
        }
    }

    Rectangle {
        objectName: "videoNote.backdrop"
        anchors.fill: parent
        color: "black"
        opacity: 0.55 * (motion.stage === "opening" ? motion.share : motion.stage === "closing" ? 1 - motion.share : 1)
        // Clicks on the square are the square's.
        TapHandler {
            onTapped: eventPoint => {
                const p = eventPoint.position;
                if (p.x < square.x || p.x > square.x + square.width || p.y < square.y || p.y > square.y + square.height)
                    view.close();
            }
        }
    }

    Item {
        id: square
        objectName: "videoNote.focus"

        // Where the square is drawn: its place once open, else the way
        // along the spring.
        readonly property rect shown: {
            if (motion.stage === "open")
                return view.place;
            const to = motion.stage === "opening" ? view.place : motion.to;
            const k = motion.share;
            return Qt.rect(motion.from.x + (to.x - motion.from.x) * k, motion.from.y + (to.y - motion.from.y) * k, motion.from.width + (to.width - motion.from.width) * k, motion.from.height + (to.height - motion.from.height) * k);
        }
        x: shown.x
        y: shown.y
        width: shown.width
        height: shown.height
        opacity: !motion.fades || motion.stage === "open" ? 1 : motion.stage === "opening" ? motion.share : 1 - motion.share

        RoundedPicture {
            anchors.fill: parent
            radius: NoteRules.focusCornerRadius(square.width)
            Rectangle {
                anchors.fill: parent
                radius: NoteRules.focusCornerRadius(square.width)
                color: "black"
            }
            PlayerSurface {
                objectName: "videoNote.focusSurface"
                anchors.fill: parent
                radius: NoteRules.focusCornerRadius(square.width)
                visible: notePlayback.hasPlayer
                playback: notePlayback
            }
        }
        Rectangle {
            objectName: "videoNote.focusPlay"
            anchors.centerIn: parent
            visible: !notePlayback.isPlaying
            width: 64
            height: 64
            radius: 32
            color: Qt.rgba(0, 0, 0, 0.45)
            NotesGlyph {
                anchors.centerIn: parent
                width: 30
                height: 30
                name: "play.fill"
            }
        }
        NoteRing {
            objectName: "videoNote.focusRing"
            anchors.fill: parent
            radius: NoteRules.focusCornerRadius(square.width)
            lineWidth: 5
            color: AppPalette.blue
            fraction: notePlayback.progress
        }
        TapHandler {
            enabled: motion.stage !== "closing"
            onTapped: {
                if (view.localPath.length > 0)
                    notePlayback.toggle(view.localPath);
            }
        }
        // Moves the square within the view; the drag is kept as an offset
        // from the middle.
        DragHandler {
            id: drag
            objectName: "videoNote.focusDrag"
            target: null
            enabled: motion.stage === "open"
            property point grabbed
            onActiveChanged: {
                if (active)
                    grabbed = Qt.point(view.dragX, view.dragY);
            }
            onTranslationChanged: {
                if (!active)
                    return;
                const roomX = Math.max(0, (view.width - view.side) / 2);
                const roomY = Math.max(0, (view.height - view.side) / 2);
                view.dragX = Math.max(-roomX, Math.min(roomX, grabbed.x + translation.x));
                view.dragY = Math.max(-roomY, Math.min(roomY, grabbed.y + translation.y));
            }
        }
    }
}
