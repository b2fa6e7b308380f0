pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Kandro.Account
import Kandro.Calls
import Kandro.Ui

// The four controls of a running call: mute, speaker, camera and hang-up,
// each showing the call model's current choice. The camera control shows in
// voice calls too.
Item {
    id: panel

    required property CallViewModel callVM
    required property ActiveCallModel screen

    implicitHeight: column.implicitHeight

    ColumnLayout {
        id: column
        anchors.left: parent.left
        anchors.right: parent.right
        spacing: 0
        Rectangle {
            Layout.fillWidth: true
            height: 1
            color: Qt.rgba(1, 1, 1, 0.2)
        }
        RowLayout {
            Layout.alignment: Qt.AlignHCenter
            Layout.margins: 16
            spacing: 28
            ControlButton {
                objectName: "call.controls.mute"
                symbol: panel.screen.micSymbol
                tint: panel.callVM.isMicMuted ? CallColors.red : "white"
                Accessible.name: panel.screen.micLabel
                onClicked: panel.callVM.toggleMute()
            }
            ControlButton {
                objectName: "call.controls.speaker"
                symbol: panel.screen.speakerSymbol
                // quiet, loud, muted
                tint: panel.callVM.speakerMode === 2 ? CallColors.red
                                                    : panel.callVM.speakerMode === 1
                                                      ? "white" : Qt.rgba(1, 1, 1, 0.6)
                Accessible.name: panel.screen.speakerLabel
                onClicked: panel.callVM.cycleSpeakerMode()
            }
            ControlButton {
                objectName: "call.controls.camera"
                symbol: panel.screen.cameraSymbol
                // front, back, off
                tint: panel.callVM.localVideoMode === 0 ? "white"
                                                       : panel.callVM.localVideoMode === 1
                                                         ? CallColors.yellow : CallColors.red
                Accessible.name: panel.screen.cameraLabel
                tip: panel.callVM.cameraMissing ? qsTr("No camera found") : ""
                onClicked: panel.callVM.cycleLocalVideo()
            }
            ControlButton {
                objectName: "call.controls.hangup"
                symbol: "phone.down.fill"
                tint: "white"
                size: 36
                Accessible.name: qsTr("End Call")
                onClicked: panel.callVM.hangUp()
            }
        }
    }

    component ControlButton: AbstractButton {
        id: control
        property string symbol
        property color tint
        property real size: 24
        // Shown while the pointer rests on the control; none when empty.
        property string tip: ""
        readonly property string shownSymbol: symbol
        ToolTip.visible: hovered && tip !== ""
        ToolTip.text: tip
        // Screen readers and switch access find each control by its identifier.
        Accessible.description: AccessibleIds.of(objectName)
        implicitWidth: icon.implicitWidth + 8
        implicitHeight: icon.implicitHeight + 8
        opacity: pressed ? 0.6 : 1
        contentItem: SymbolImage {
            id: icon
            name: control.symbol
            color: control.tint
            pointSize: control.size
        }
    }
}
