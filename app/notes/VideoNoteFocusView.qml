import QtQuick
import Kandro.Ui
import Kandro.Notes

// The enlarged video note over the chat: a dimmed backdrop that closes it on
// a click, and a large square that plays the note from its start with its
// own playback, pauses and resumes on a click, can be dragged, and closes
// when the note ends. Shown while `noteFocus` names a note.
Item {
    id: view

    property VideoNoteFocus noteFocus
    property NoteServices notes
    readonly property real side: NoteRules.focusSide(width, height)
    readonly property alias playback: notePlayback
    readonly property bool open: noteFocus !== null && noteFocus.focusedId.length > 0

    visible: open

    VideoNotePlayback {
        id: notePlayback
        notes: view.notes
        // The view closes itself when the note ends.
        onFinished: view.close()
    }

    onOpenChanged: {
        if (open) {
            square.x = (width - side) / 2;
            square.y = (height - side) / 2;
            if (noteFocus.localPath.length > 0) {
                noteFocus.announcePlayed();
                notePlayback.toggle(noteFocus.localPath);
            }
        } else {
            notePlayback.stop();
        }
    }
    Component.onDestruction: notePlayback.stop()

    function close() {
        if (view.noteFocus)
            view.noteFocus.close();
    }

    Rectangle {
        objectName: "videoNote.backdrop"
        anchors.fill: parent
        color: Qt.rgba(0, 0, 0, 0.55)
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
        width: view.side
        height: view.side

        RoundedPicture {
            anchors.fill: parent
            radius: NoteRules.focusCornerRadius(view.side)
            Rectangle {
                anchors.fill: parent
                color: "black"
            }
            PlayerSurface {
                objectName: "videoNote.focusSurface"
                anchors.fill: parent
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
            radius: NoteRules.focusCornerRadius(view.side)
            lineWidth: 5
            color: AppPalette.blue
            fraction: notePlayback.progress
        }
        TapHandler {
            onTapped: {
                if (view.noteFocus && view.noteFocus.localPath.length > 0)
                    notePlayback.toggle(view.noteFocus.localPath);
            }
        }
        DragHandler {
            objectName: "videoNote.focusDrag"
            target: square
            xAxis.minimum: 0
            xAxis.maximum: view.width - square.width
            yAxis.minimum: 0
            yAxis.maximum: view.height - square.height
        }
    }
}
