import QtQuick
import QtQuick.Controls
import Kandro.Composer
import Kandro.Notes
import Kandro.Ui

// The last control of the composer row, by the recorder's phase and the
// composer's content: the send button while there is something to send (or
// the chat takes no notes), the record button while the composer is empty,
// and during a recording the stop button, a progress indicator or the button
// that sends the recorded note.
Item {
    id: control

    // "idle", "recording", "recordingLocked", "processing" or "preview".
    property string phase: "idle"
    // Text or draft files wait to be sent.
    property bool hasContent: false
    property bool writable: true
    // What waits may be sent now (text also while the connection is down).
    property bool canSend: false
    // The chat screen's note recorder; none: notes cannot be recorded here.
    property MessageRecorder recorder: null
    // The record button's clicks also reach the editor mode, whose hold
    // asks for the editor.
    property bool hasEditor: false

    readonly property string shown: {
        switch (phase) {
        case "recording":
            return "record";
        case "recordingLocked":
            return "stop";
        case "processing":
            return "progress";
        case "preview":
            return "recordingSend";
        default:
            return hasContent || !writable ? "send" : "record";
        }
    }

    signal sendClicked
    signal stopClicked
    signal recordingSendClicked
    signal editorRequested

    implicitWidth: 28
    implicitHeight: 28

    Button {
        id: sendButton
        objectName: "chatDetail.send"
        Accessible.name: SendKey.tooltip
        Accessible.description: AccessibleIds.of(objectName)
        anchors.fill: parent
        visible: control.shown === "send"
        enabled: control.canSend
        flat: true
        padding: 4
        contentItem: ComposerGlyph {
            name: "paperplane.fill"
            color: sendButton.enabled ? AppPalette.blue : AppPalette.secondaryText
        }
        // The send key, under the pointer or with the keyboard's focus.
        ToolTip.visible: hovered || visualFocus
        ToolTip.text: SendKey.tooltip
        onClicked: control.sendClicked()
        Keys.onMenuPressed: sendKeyMenu.popup(sendButton, 0, sendButton.height)

        // The send-key choice, as a pair of entries of which one is on.
        MouseArea {
            anchors.fill: parent
            acceptedButtons: Qt.RightButton
            onClicked: sendKeyMenu.popup()
        }

        Menu {
            id: sendKeyMenu
            objectName: "chatDetail.sendKeyMenu"

            MenuItem {
                objectName: "chatDetail.sendKey.modifier"
                text: SendKey.modifierEntry
                checkable: true
                checked: !SendKey.sendWithReturn
                onTriggered: {
                    SendKey.sendWithReturn = false;
                    checked = Qt.binding(() => !SendKey.sendWithReturn);
                }
            }
            MenuItem {
                objectName: "chatDetail.sendKey.return"
                text: SendKey.returnEntry
                checkable: true
                checked: SendKey.sendWithReturn
                onTriggered: {
                    SendKey.sendWithReturn = true;
                    checked = Qt.binding(() => SendKey.sendWithReturn);
                }
            }
        }
    }

    // Hold to record a note with the chat screen's recorder. The recorder
    // keeps the button while a held recording runs.
    Loader {
        anchors.centerIn: parent
        active: control.recorder !== null
        visible: control.shown === "record"
        sourceComponent: RecordButton {
            recorder: control.recorder
            hasEditor: control.hasEditor
            onEditorRequested: control.editorRequested()
        }
    }

    // Without a recorder notes cannot be recorded: the button says so.
    Item {
        anchors.fill: parent
        visible: control.shown === "record" && control.recorder === null

        HoverHandler {
            id: recordHover
        }
        Button {
            objectName: "chatDetail.record"
            Accessible.name: qsTr("Record voice message")
            Accessible.description: AccessibleIds.of(objectName)
            anchors.fill: parent
            enabled: false
            flat: true
            padding: 4
            contentItem: ComposerGlyph {
                name: "mic"
                color: AppPalette.secondaryText
            }
        }
        ToolTip {
            objectName: "chatDetail.recordTooltip"
            visible: recordHover.hovered
            text: qsTr("Recording voice and video notes is not available yet.")
        }
    }

    Button {
        objectName: "recording.stop"
        Accessible.name: qsTr("Stop")
        Accessible.description: AccessibleIds.of(objectName)
        anchors.fill: parent
        visible: control.shown === "stop"
        flat: true
        padding: 2
        contentItem: ComposerGlyph {
            name: "stop.circle.fill"
            color: AppPalette.red
        }
        onClicked: control.stopClicked()
    }

    BusyIndicator {
        anchors.fill: parent
        visible: control.shown === "progress"
        running: visible
    }

    Button {
        objectName: "recording.send"
        Accessible.name: qsTr("Send")
        Accessible.description: AccessibleIds.of(objectName)
        anchors.fill: parent
        visible: control.shown === "recordingSend"
        flat: true
        padding: 4
        contentItem: ComposerGlyph {
            name: "paperplane.fill"
            color: AppPalette.blue
        }
        onClicked: control.recordingSendClicked()
    }
}
