pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import Kandro.Ui
import Kandro.Notes

// The composer's hold-to-record button: hold a quarter of a second to
// record, slide left to cancel, up to lock, release to stop; a click cycles
// voice note, video note and (where the screen offers one) the editor.
Item {
    id: button

    required property MessageRecorder recorder
    property bool hasEditor: false
    signal editorRequested

    objectName: "chatDetail.record"
    Accessible.role: Accessible.Button
    Accessible.name: model.label
    Accessible.description: AccessibleIds.of(objectName)
    implicitWidth: 34
    implicitHeight: 34
    opacity: recorder.starting ? 0.6 : 1

    RecordButtonModel {
        id: model
        recorder: button.recorder
        hasEditor: button.hasEditor
        onEditorRequested: button.editorRequested()
    }

    Rectangle {
        objectName: "record.circle"
        anchors.centerIn: parent
        anchors.horizontalCenterOffset: model.offsetX
        anchors.verticalCenterOffset: model.offsetY
        width: model.recording ? 64 : 34
        height: width
        radius: width / 2
        color: model.recording ? AppPalette.red : "transparent"
        NotesGlyph {
            anchors.centerIn: parent
            width: model.recording ? 24 : 18
            height: width
            name: model.icon
            color: model.recording ? "white" : AppPalette.blue
        }
    }
    Rectangle {
        objectName: "record.lockHint"
        visible: model.recording && !model.locked
        anchors.horizontalCenter: parent.horizontalCenter
        y: -86
        width: 24
        height: 40
        radius: 12
        color: AppPalette.gray5
        Text {
            anchors.centerIn: parent
            text: "\u{1F512}\n\u2303"
            horizontalAlignment: Text.AlignHCenter
            font.pixelSize: 10
            color: AppPalette.secondaryText
        }
    }
    BusyIndicator {
        anchors.centerIn: parent
        width: 16
        height: 16
        visible: button.recorder.starting
        running: visible
    }

    MouseArea {
        id: area
        anchors.fill: parent
        property point origin
        property bool holding: false
        property bool failed: false

        Timer {
            id: holdTimer
            objectName: "record.holdTimer"
            interval: 250
            onTriggered: {
                area.holding = true;
                model.holdBegan();
            }
        }
        onPressed: mouse => {
            origin = Qt.point(mouse.x, mouse.y);
            holding = false;
            failed = false;
            holdTimer.restart();
        }
        onPositionChanged: mouse => {
            const dx = mouse.x - origin.x, dy = mouse.y - origin.y;
            if (!holding) {
                if (Math.hypot(dx, dy) > 10) {
                    failed = true;
                    holdTimer.stop();
                }
                return;
            }
            model.holdMoved(dx, dy);
        }
        onReleased: {
            holdTimer.stop();
            if (holding)
                model.holdEnded();
            if (!failed)
                model.clicked();
            holding = false;
        }
        // The composer hides the button once a held recording locks: the
        // press ends there without a click, as a release after a hold.
        onCanceled: {
            holdTimer.stop();
            if (holding)
                model.holdEnded();
            holding = false;
        }
    }
}
