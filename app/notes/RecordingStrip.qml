pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Kandro.Ui
import Kandro.Notes

// Stands in for the composer's text input while the recorder is not idle:
// the live dot, time, level bars and slide hint while recording; the discard
// button once locked; a spinner while the note is prepared; the playable
// preview with its discard button. Stop and send are the screen's controls.
Item {
    id: strip

    required property MessageRecorder recorder
    property VoicePlayer player
    property MediaChain chain

    readonly property string phase: recorder.phase
    readonly property var items: recorder.stripItems

    objectName: "recording.strip"
    visible: phase !== "idle"
    implicitHeight: Math.max(36, row.implicitHeight)

    RowLayout {
        id: row
        anchors.fill: parent
        spacing: 12

        Rectangle {
            objectName: "recording.liveDot"
            visible: strip.items.includes("liveDot")
            Layout.preferredWidth: 10
            Layout.preferredHeight: 10
            radius: 5
            color: AppPalette.red
            opacity: strip.recorder.meter.liveDotOpacity
        }
        Item {
            objectName: "recording.trash"
            visible: strip.items.includes("discard")
            Layout.preferredWidth: 24
            Layout.preferredHeight: 24
            NotesGlyph {
                anchors.centerIn: parent
                width: 18
                height: 18
                name: "trash"
                color: AppPalette.red
            }
            TapHandler {
                onTapped: strip.recorder.cancel()
            }
        }
        Text {
            objectName: "recording.elapsed"
            visible: strip.items.includes("elapsed")
            text: strip.recorder.meter.elapsedText
            font.pixelSize: 15
            color: AppPalette.windowText
        }
        Row {
            objectName: "recording.levels"
            visible: strip.items.includes("levelBars")
            spacing: 2
            Layout.preferredHeight: 24
            Repeater {
                model: strip.recorder.meter.liveLevels
                Rectangle {
                    required property real modelData
                    anchors.verticalCenter: parent.verticalCenter
                    width: 3
                    height: Math.max(3, modelData * 24)
                    radius: 1.5
                    color: AppPalette.blue
                }
            }
        }
        BusyIndicator {
            objectName: "recording.spinner"
            visible: strip.items.includes("spinner")
            running: visible
            Layout.preferredWidth: 24
            Layout.preferredHeight: 24
        }
        Text {
            objectName: "recording.preparing"
            visible: strip.items.includes("preparing")
            text: qsTr("Preparing\u2026")
            color: AppPalette.secondaryText
        }
        VoiceBubble {
            objectName: "recording.voicePreview"
            visible: strip.items.includes("preview") && strip.recorder.preview.type === "voice"
            player: strip.player
            chain: strip.chain
            fileId: strip.recorder.preview.fileId
            durationMs: strip.recorder.preview.durationMs
            thumb: strip.recorder.preview.thumb
            localPath: strip.recorder.preview.path
            outgoing: true
        }
        Item {
            Layout.fillWidth: true
            visible: strip.items.includes("spacer")
        }
        Row {
            objectName: "recording.cancelHint"
            visible: strip.items.includes("cancelHint")
            // The held record button's circle grows 15 past the button on
            // each side, over whatever stands beside it.
            Layout.rightMargin: 16
            spacing: 4
            NotesGlyph {
                anchors.verticalCenter: parent.verticalCenter
                width: 12
                height: 12
                name: "chevron.left"
                color: AppPalette.secondaryText
            }
            Text {
                text: qsTr("Cancel")
                font.pixelSize: 13
                color: AppPalette.secondaryText
            }
        }
    }
}
