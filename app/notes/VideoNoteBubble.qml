pragma ComponentBehavior: Bound
import QtQuick
import Kandro.Ui
import Kandro.Notes
import Kandro.Speech

// A round video note in the chat: its picture while it plays and its still
// picture otherwise, the state icon, the length with the unheard dot, and a
// ring along the outline that follows the playback. A click plays, pauses,
// downloads or retries; a double click enlarges the note.
Item {
    id: bubble

    // The app's `NoteServices`: the call state, the voice player that a
    // starting note silences, and the chain.
    property NoteServices notes
    // The chat's focus; null where enlarging is not offered.
    property VideoNoteFocus noteFocus: null
    property string fileId
    property var durationMs: -1
    // The still picture as base64url text (the message rows' form).
    property string thumbText
    property string localPath
    property bool expired: false
    property bool uploadFailed: false
    property bool unheard: false
    property bool outgoing: false
    // A transfer's progress 0...1; negative while none runs.
    property real transferProgress: -1
    // The open chat's id (peer or room); given, the note offers its
    // transcription.
    property string chat
    readonly property alias playback: notePlayback
    readonly property alias model: note

    signal downloadRequested
    signal retryRequested

    objectName: "chatDetail.videoNote." + fileId
    implicitWidth: 200
    implicitHeight: 200
    opacity: note.focused ? 0 : 1

    VideoNotePlayback {
        id: notePlayback
        notes: bubble.notes
    }
    VideoNoteBubbleModel {
        id: note
        playback: notePlayback
        chain: bubble.notes ? bubble.notes.chain : null
        focus: bubble.noteFocus
        fileId: bubble.fileId
        durationMs: bubble.durationMs === undefined || bubble.durationMs === null ? -1 : bubble.durationMs
        thumbText: bubble.thumbText
        localPath: bubble.localPath
        expired: bubble.expired
        uploadFailed: bubble.uploadFailed
        unheard: bubble.unheard
        outgoing: bubble.outgoing
        transferProgress: bubble.transferProgress
        onDownloadRequested: bubble.downloadRequested()
        onRetryRequested: bubble.retryRequested()
    }
    // Before the bubble shows another note: its playback ends, and the
    // enlarged note no longer grows out of it or shrinks back into it.
    function reset() {
        note.silence();
        if (noteFocus && noteFocus.origin === bubble)
            noteFocus.origin = null;
    }

    // Leaving the screen ends the playback, and so does scrolling all but
    // 1 % of the bubble out of its list.
    Component.onDestruction: note.silence()
    ScrollVisibility {
        id: visibility
        onChecked: {
            if (!onScreen && notePlayback.hasPlayer)
                note.silence();
        }
    }

    RoundedPicture {
        anchors.fill: parent
        radius: 50
        Rectangle {
            anchors.fill: parent
            radius: 50
            color: AppPalette.dark ? "#3A3A3C" : "#D1D1D6"
        }
        RoundedStill {
            id: poster
            objectName: "videoNote.poster"
            anchors.fill: parent
            radius: 50
            visible: !notePlayback.hasPlayer && note.posterSource.length > 0 && note.present
            source: note.posterSource
        }
        // The still picture of a note that is not on disk, blurred.
        RoundedStill {
            objectName: "videoNote.posterBlur"
            anchors.fill: parent
            radius: 50
            blur: 6
            visible: !notePlayback.hasPlayer && note.posterSource.length > 0 && !note.present
            source: visible ? note.posterSource : ""
        }
        PlayerSurface {
            objectName: "videoNote.surface"
            anchors.fill: parent
            radius: 50
            visible: notePlayback.hasPlayer
            playback: notePlayback
        }
    }
    NoteRing {
        objectName: "videoNote.ring"
        anchors.fill: parent
        radius: 50
        lineWidth: 4
        color: AppPalette.blue
        fraction: notePlayback.progress
    }

    // The state icon.
    Rectangle {
        objectName: "videoNote.icon"
        property string symbol: note.icon
        anchors.centerIn: parent
        width: 48
        height: 48
        radius: 24
        color: Qt.rgba(0, 0, 0, 0.45)
        visible: symbol.length > 0

        NotesGlyph {
            anchors.centerIn: parent
            width: 22
            height: 22
            visible: parent.symbol !== "progress"
            name: parent.symbol
        }
        NoteRing {
            objectName: "videoNote.transferRing"
            anchors.fill: parent
            anchors.margins: 10
            visible: parent.symbol === "progress"
            radius: width / 2
            lineWidth: 3
            color: "white"
            fraction: Math.max(bubble.transferProgress, 0.02)
        }
    }

    // The length and the unheard dot, near the bottom.
    Rectangle {
        objectName: "videoNote.duration"
        visible: note.showsDuration
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 14
        width: durationRow.implicitWidth + 12
        height: durationRow.implicitHeight + 4
        radius: height / 2
        color: Qt.rgba(0, 0, 0, 0.5)

        Row {
            id: durationRow
            anchors.centerIn: parent
            spacing: 5
            Text {
                objectName: "videoNote.durationText"
                text: note.durationText
                color: "white"
                font.pixelSize: 11
            }
            Rectangle {
                objectName: "videoNote.unheard"
                visible: note.showsUnheard
                anchors.verticalCenter: parent.verticalCenter
                width: 7
                height: 7
                radius: 3.5
                color: AppPalette.blue
            }
        }
    }

    // Takes the clicks itself, so that the row does not react to them.
    MouseArea {
        objectName: "videoNote.tap"
        anchors.fill: parent
        onClicked: note.tap()
        onDoubleClicked: {
            // The enlarged note grows out of this bubble.
            if (bubble.noteFocus)
                bubble.noteFocus.origin = bubble;
            note.doubleTap();
            if (bubble.noteFocus && !note.focused && bubble.noteFocus.origin === bubble)
                bubble.noteFocus.origin = null;
        }
    }

    TranscriptButton {
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        visible: bubble.chat !== ""
        note: ({ fileId: bubble.fileId, type: "video_note", localPath: bubble.localPath, isOutgoing: bubble.outgoing })
        chat: bubble.chat
    }
}
