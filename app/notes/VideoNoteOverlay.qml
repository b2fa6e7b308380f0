import QtQuick
import QtQuick.Controls
import Kandro.Ui
import Kandro.Notes

// The video note being recorded or previewed, over the chat: a 260-point
// rounded square with the camera's picture while recording (and with a red
// ring that closes at the time limit), or the finished note playing with a
// ring that follows it, and the camera switch below it while recording. The
// square can be dragged anywhere in the chat; it stays there while the chat
// is shown. Empty for voice notes and while nothing is recorded.
Item {
    id: overlay

    property MessageRecorder recorder
    readonly property VideoNotePlayback playback: recorder ? recorder.preview.videoPlayback : null
    readonly property bool videoKind: recorder !== null && recorder.kindRaw !== "voice"
    readonly property string phase: recorder ? recorder.phase : "idle"
    readonly property bool recording: videoKind && (phase === "recording" || phase === "recordingLocked")
    readonly property bool live: recording || (videoKind && phase === "processing")
    readonly property bool previewing: videoKind && phase === "preview" && recorder.preview.hasNote
    // "red", "accent" or "" (no ring).
    readonly property string ring: recording ? "red" : (videoKind && phase === "preview" ? "accent" : "")

    Column {
        id: stack
        objectName: "recording.overlay"
        // Centred until dragged; a drag leaves it where it is dropped.
        x: (overlay.width - width) / 2
        y: (overlay.height - height) / 2
        spacing: 14
        visible: overlay.live || overlay.phase === "preview" && overlay.videoKind

        Item {
            id: square
            objectName: "recording.videoPreview"
            width: 260
            height: 260

            // A soft shadow around the square while it shows a picture.
            SoftShadow {
                objectName: "recording.shadow"
                anchors.fill: parent
                visible: overlay.live || overlay.previewing
                radius: 64
                spread: 8
                color: Qt.rgba(0, 0, 0, 0.33)
            }
            RoundedPicture {
                anchors.fill: parent
                radius: 64
                visible: overlay.live || overlay.previewing
                Rectangle {
                    anchors.fill: parent
                    radius: 64
                    color: "black"
                }
                Loader {
                    objectName: "recording.camera"
                    anchors.fill: parent
                    active: overlay.live
                    sourceComponent: CaptureSessionPreview {
                        radius: 64
                        recorder: overlay.recorder
                    }
                }
                PlayerSurface {
                    objectName: "recording.playbackSurface"
                    anchors.fill: parent
                    radius: 64
                    visible: overlay.previewing && overlay.playback.hasPlayer
                    playback: overlay.playback
                }
            }
            Loader {
                objectName: "recording.playbackView"
                anchors.fill: parent
                active: overlay.previewing
                sourceComponent: Item {
                    Rectangle {
                        objectName: "recording.playBadge"
                        anchors.centerIn: parent
                        visible: !overlay.playback.isPlaying
                        width: 56
                        height: 56
                        radius: 28
                        color: Qt.rgba(0, 0, 0, 0.45)
                        NotesGlyph {
                            anchors.centerIn: parent
                            width: 26
                            height: 26
                            name: "play.fill"
                        }
                    }
                    TapHandler {
                        onTapped: overlay.playback.toggle(overlay.recorder.preview.path)
                    }
                    // A finished note starts by itself when shown, and stops
                    // when its preview goes (send, discard, closing the chat).
                    Component.onCompleted: {
                        if (!overlay.playback.hasPlayer)
                            overlay.playback.toggle(overlay.recorder.preview.path);
                    }
                    Component.onDestruction: overlay.playback.stop()
                }
            }
            NoteRing {
                id: progressRing
                objectName: "recording.ring"
                property real share: overlay.ring === "red" ? NoteRules.recordingRing(overlay.recorder.meter.elapsed) : overlay.ring === "accent" && overlay.playback ? overlay.playback.progress : 0
                anchors.fill: parent
                visible: overlay.ring.length > 0
                radius: 64
                lineWidth: 4
                color: overlay.ring === "red" ? AppPalette.red : AppPalette.blue
                fraction: share
                Behavior on share {
                    enabled: overlay.ring === "red"
                    NumberAnimation {
                        duration: 250
                        easing.type: Easing.Linear
                    }
                }
            }
        }

        Rectangle {
            objectName: "recording.switchCamera"
            anchors.horizontalCenter: parent.horizontalCenter
            visible: overlay.recording
            width: 48
            height: 48
            radius: 24
            color: Qt.rgba(0, 0, 0, 0.5)
            // Shown as the button's help and read by screen readers.
            Accessible.name: qsTr("Mirror")
            Accessible.role: Accessible.Button
            NotesGlyph {
                anchors.centerIn: parent
                width: 20
                height: 20
                name: "arrow.left.and.right.righttriangle.left.righttriangle.right"
            }
            TapHandler {
                onTapped: overlay.recorder.switchCamera()
            }
            HoverHandler {
                id: switchHover
            }
            ToolTip.visible: switchHover.hovered
            ToolTip.text: qsTr("Mirror")
        }

        DragHandler {
            id: dragHandler
            objectName: "recording.drag"
            target: stack
            xAxis.minimum: 0
            xAxis.maximum: overlay.width - stack.width
            yAxis.minimum: 0
            yAxis.maximum: overlay.height - stack.height
        }
    }
}
