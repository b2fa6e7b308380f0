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
    readonly property alias playback: playback
    readonly property color dim: Qt.rgba(0, 0, 0, 0.55)
    readonly property bool open: noteFocus !== null && noteFocus.focusedId.length > 0

    visible: open

    VideoNotePlayback {
        id: playback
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
                playback.toggle(noteFocus.localPath);
            }
        } else {
            playback.stop();
        }
    }
    Component.onDestruction: playback.stop()

    function close() {
        if (view.noteFocus)
            view.noteFocus.close();
    }

    // The backdrop around the square; its rounded corners are drawn in the
    // backdrop's colour so that they show the chat as dimmed as the rest.
    Item {
        objectName: "videoNote.backdrop"
        anchors.fill: parent
        TapHandler {
            onTapped: view.close()
        }
        Rectangle {
            x: 0
            y: 0
            width: parent.width
            height: square.y
            color: view.dim
        }
        Rectangle {
            x: 0
            y: square.y + square.height
            width: parent.width
            height: parent.height - y
            color: view.dim
        }
        Rectangle {
            x: 0
            y: square.y
            width: square.x
            height: square.height
            color: view.dim
        }
        Rectangle {
            x: square.x + square.width
            y: square.y
            width: parent.width - x
            height: square.height
            color: view.dim
        }
    }

    Item {
        id: square
        objectName: "videoNote.focus"
        width: view.side
        height: view.side

        Rectangle {
            anchors.fill: parent
            color: "black"
        }
        PlayerSurface {
            objectName: "videoNote.focusSurface"
            anchors.fill: parent
            visible: playback.hasPlayer
            playback: playback
        }
        Rectangle {
            objectName: "videoNote.focusPlay"
            anchors.centerIn: parent
            visible: !playback.isPlaying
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
        NoteCorners {
            anchors.fill: parent
            radius: NoteRules.focusCornerRadius(view.side)
            color: view.dim
        }
        NoteRing {
            objectName: "videoNote.focusRing"
            anchors.fill: parent
            radius: NoteRules.focusCornerRadius(view.side)
            lineWidth: 5
            color: AppPalette.blue
            fraction: playback.progress
        }
        TapHandler {
            onTapped: {
                if (view.noteFocus && view.noteFocus.localPath.length > 0)
                    playback.toggle(view.noteFocus.localPath);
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
