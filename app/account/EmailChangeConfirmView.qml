import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Kandro.Account

// The sheet that confirms an e-mail change from an opened link: a spinner
// while the service confirms, then the outcome with a button that closes the
// sheet. It cannot be closed while the confirmation runs.
Dialog {
    id: sheet

    required property EmailChangeConfirmViewModel vm
    property bool shown: false
    readonly property bool redeeming: vm.phase === EmailChangeConfirmViewModel.Redeeming
    signal dismissed

    parent: Overlay.overlay
    anchors.centerIn: parent
    modal: true
    width: Math.min(420, parent ? parent.width - 40 : 420)
    height: Math.min(320, parent ? parent.height - 40 : 320)
    padding: 20
    closePolicy: redeeming ? Popup.NoAutoClose : Popup.CloseOnEscape
    onShownChanged: shown ? open() : close()
    onClosed: dismissed()

    header: ToolBar {
        RowLayout {
            anchors.fill: parent
            anchors.leftMargin: 16
            anchors.rightMargin: 8
            Label {
                Layout.fillWidth: true
                text: qsTr("Confirm New Email")
                font.bold: true
                font.pointSize: 14
                elide: Text.ElideRight
            }
            ToolButton {
                objectName: "emailConfirm.toolbarClose"
                visible: !sheet.redeeming
                text: qsTr("Close")
                onClicked: sheet.close()
            }
        }
    }

    ColumnLayout {
        width: sheet.availableWidth
        spacing: 16

        // Confirming.
        ColumnLayout {
            objectName: "emailConfirm.redeeming"
            visible: sheet.redeeming
            Layout.fillWidth: true
            Layout.topMargin: 48
            spacing: 16
            BusyIndicator {
                objectName: "emailConfirm.spinner"
                // The sheet waits closed in its first phase, Redeeming: a
                // spinner left running there would keep the app's animation
                // clock ticking, and the window repainting, all the time.
                running: sheet.redeeming && sheet.visible
                Layout.alignment: Qt.AlignHCenter
            }
            Label {
                Layout.alignment: Qt.AlignHCenter
                text: qsTr("Confirming your new email\u2026")
                opacity: 0.7
            }
        }

        // Confirmed.
        ColumnLayout {
            objectName: "emailConfirm.success"
            visible: sheet.vm.phase === EmailChangeConfirmViewModel.Success
            Layout.fillWidth: true
            Layout.topMargin: 24
            spacing: 16
            SymbolImage {
                Layout.alignment: Qt.AlignHCenter
                name: "checkmark.circle.fill"
                pointSize: 44
                color: "#34c759"
            }
            Label {
                Layout.alignment: Qt.AlignHCenter
                text: qsTr("Email updated")
                font.bold: true
            }
            Label {
                Layout.fillWidth: true
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.WordWrap
                text: qsTr("Your account is now bound to the new address.")
                opacity: 0.7
            }
            Button {
                objectName: "emailConfirm.done"
                Layout.alignment: Qt.AlignHCenter
                text: qsTr("Done")
                highlighted: true
                onClicked: sheet.close()
            }
        }

        // Failed.
        ColumnLayout {
            objectName: "emailConfirm.failed"
            visible: sheet.vm.phase === EmailChangeConfirmViewModel.Failed
            Layout.fillWidth: true
            Layout.topMargin: 48
            spacing: 16
            SymbolImage {
                Layout.alignment: Qt.AlignHCenter
                name: "xmark.octagon"
                pointSize: 44
                color: "#ff3b30"
            }
            Label {
                objectName: "emailConfirm.failureText"
                Layout.fillWidth: true
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.WordWrap
                text: sheet.vm.failureText
                opacity: 0.7
            }
            Button {
                objectName: "emailConfirm.close"
                Layout.alignment: Qt.AlignHCenter
                text: qsTr("Close")
                highlighted: true
                onClicked: sheet.close()
            }
        }
    }
}
