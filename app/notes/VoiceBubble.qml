pragma ComponentBehavior: Bound
import QtQuick
import Kandro.Ui
import Kandro.Notes
import Kandro.Speech

// The content of a voice message: the play button, the waveform that shows
// and sets the position, the time, the unheard mark and the speed button.
// The row sets the note's media; playing goes through the shared player.
Item {
    id: bubble

    property VoicePlayer player
    property MediaChain chain
    property string fileId
    property var durationMs: -1
    property var thumb
    // The levels as base64url text (the message rows' form), when `thumb`
    // is not given.
    property string thumbText
    property string localPath
    property bool expired: false
    property bool uploadFailed: false
    property bool unheard: false
    property bool outgoing: false
    // The download's progress 0...1; negative while none runs.
    property real downloadProgress: -1
    // The open chat's id (peer or room); given, the note offers its
    // transcription.
    property string chat
    property string noteType: "voice"

    signal downloadRequested
    signal retryRequested

    // A click on the play button (the keyboard's, from the list showing the
    // note): plays, pauses, downloads or retries.
    function tap() {
        note.tap();
    }

    objectName: "chatDetail.voice." + fileId
    implicitWidth: 230
    implicitHeight: 44

    VoiceBubbleModel {
        id: note
        player: bubble.player
        chain: bubble.chain
        fileId: bubble.fileId
        durationMs: bubble.durationMs === undefined || bubble.durationMs === null ? -1 : bubble.durationMs
        thumb: bubble.thumb === undefined || bubble.thumb === null ? "" : bubble.thumb
        thumbText: bubble.thumbText
        localPath: bubble.localPath
        expired: bubble.expired
        uploadFailed: bubble.uploadFailed
        unheard: bubble.unheard
        outgoing: bubble.outgoing
        downloadProgress: bubble.downloadProgress
        onDownloadRequested: bubble.downloadRequested()
        onRetryRequested: bubble.retryRequested()
    }

    Row {
        anchors.verticalCenter: parent.verticalCenter
        spacing: 10

        Rectangle {
            id: playButton
            objectName: "voice.play"
            property string symbol: note.symbol
            Accessible.role: Accessible.Button
            Accessible.name: ({
                    "play.fill": qsTr("Play"),
                    "pause.fill": qsTr("Pause"),
                    "arrow.clockwise": qsTr("Retry"),
                    "clock.badge.xmark": qsTr("Expired"),
                    "arrow.down": qsTr("Download")
                })[symbol] || symbol
            Accessible.description: AccessibleIds.of(objectName)
            width: 40
            height: 40
            radius: 20
            color: AppPalette.blue

            NotesGlyph {
                anchors.centerIn: parent
                width: 17
                height: 17
                visible: bubble.downloadProgress < 0
                name: note.symbol
            }
            Canvas {
                id: ring
                objectName: "voice.downloadRing"
                anchors.fill: parent
                anchors.margins: 6
                visible: bubble.downloadProgress >= 0
                property real fraction: Math.max(bubble.downloadProgress, 0.02)
                onFractionChanged: requestPaint()
                onVisibleChanged: requestPaint()
                onPaint: {
                    const ctx = getContext("2d");
                    ctx.reset();
                    ctx.strokeStyle = "white";
                    ctx.lineWidth = 3;
                    ctx.lineCap = "round";
                    ctx.beginPath();
                    ctx.arc(width / 2, height / 2, width / 2 - 1.5, -Math.PI / 2,
                            -Math.PI / 2 + fraction * 2 * Math.PI, false);
                    ctx.stroke();
                }
            }
            TapHandler {
                onTapped: note.tap()
            }
        }

        Column {
            width: bubble.width - playButton.width - 10 - (bubble.chat !== "" ? 44 : 0)
            spacing: 4

            Item {
                id: waveform
                objectName: "voice.waveform"
                width: parent.width
                height: 26

                Row {
                    anchors.fill: parent
                    spacing: 1.5
                    Repeater {
                        model: 64
                        Rectangle {
                            required property int index
                            anchors.verticalCenter: parent.verticalCenter
                            width: (waveform.width - 63 * 1.5) / 64
                            height: Math.max(note.levels[index] * waveform.height, 3)
                            radius: width / 2
                            color: note.played > index / 64 ? AppPalette.blue
                                : Qt.rgba(AppPalette.secondaryText.r, AppPalette.secondaryText.g,
                                          AppPalette.secondaryText.b, 0.45)
                        }
                    }
                }
                MouseArea {
                    anchors.fill: parent
                    enabled: note.canSeek
                    onPressed: mouse => note.seek(mouse.x / Math.max(width, 1))
                    onPositionChanged: mouse => note.seek(mouse.x / Math.max(width, 1))
                }
            }

            Row {
                spacing: 8
                Text {
                    objectName: "voice.time"
                    Accessible.role: Accessible.StaticText
                    Accessible.name: text
                    Accessible.description: AccessibleIds.of(objectName)
                    anchors.verticalCenter: parent.verticalCenter
                    text: note.timeText
                    font.pixelSize: 11
                    color: AppPalette.secondaryText
                }
                Rectangle {
                    objectName: "voice.unheard"
                    anchors.verticalCenter: parent.verticalCenter
                    visible: note.showUnheard
                    width: 7
                    height: 7
                    radius: 3.5
                    color: AppPalette.blue
                }
                Rectangle {
                    objectName: "voice.rate"
                    anchors.verticalCenter: parent.verticalCenter
                    visible: note.isCurrent
                    width: rateLabel.implicitWidth + 12
                    height: rateLabel.implicitHeight + 2
                    radius: height / 2
                    color: Qt.rgba(AppPalette.blue.r, AppPalette.blue.g, AppPalette.blue.b, 0.18)
                    Text {
                        id: rateLabel
                        anchors.centerIn: parent
                        text: note.rateText
                        font.pixelSize: 11
                        font.bold: true
                        color: AppPalette.blue
                    }
                    TapHandler {
                        onTapped: bubble.player.cycleRate()
                    }
                }
            }
        }
    }

    TranscriptButton {
        anchors.right: parent.right
        anchors.verticalCenter: parent.verticalCenter
        visible: bubble.chat !== ""
        note: ({ fileId: bubble.fileId, type: bubble.noteType, localPath: bubble.localPath, isOutgoing: bubble.outgoing })
        chat: bubble.chat
    }
}
