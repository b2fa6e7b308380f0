import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Kandro.Account
import Kandro.Recovery
import Kandro.Ui

// What a screen that embeds ChatBackupSection attaches beside it: the
// backup state read again whenever the screen is shown, the turn-off
// question, and the sheet with the new recovery phrase screen ("change") or
// the changed-phrase screen ("type"). The owner keeps `sheet` and
// `askingOff` and takes the changes back from the two signals.
Item {
    id: sheets

    required property BackupStatus status
    property string sheet: ""
    property bool askingOff: false
    readonly property alias turnOffDialog: turnOff
    readonly property alias sheetDialog: sheetDialog

    signal sheetChangeRequested(string sheet)
    signal askingOffChangeRequested(bool asking)

    Component.onCompleted: status.refreshBackupState()

    Dialog {
        id: turnOff
        objectName: "backup.turnOffDialog"
        parent: Overlay.overlay
        anchors.centerIn: parent
        modal: true
        width: Math.min(420, parent ? parent.width - 40 : 420)
        contentWidth: width - leftPadding - rightPadding
        visible: sheets.askingOff
        title: qsTr("Turn Off Chat Backup?")
        onClosed: sheets.askingOffChangeRequested(false)
        Label {
            width: turnOff.contentWidth
            wrapMode: Text.WordWrap
            text: qsTr("Without the backup, your chats cannot be brought back on a new device.")
        }
        footer: DialogButtonBox {
            Button {
                objectName: "backup.turnOff"
                text: qsTr("Turn Off")
                palette.buttonText: AppPalette.red
                DialogButtonBox.buttonRole: DialogButtonBox.DestructiveRole
                onClicked: {
                    sheets.status.setBackupOn(false);
                    turnOff.close();
                }
            }
            Button {
                objectName: "backup.turnOffCancel"
                text: qsTr("Cancel")
                DialogButtonBox.buttonRole: DialogButtonBox.RejectRole
            }
        }
        onRejected: close()
    }

    Dialog {
        id: sheetDialog
        objectName: "backup.sheet"
        parent: Overlay.overlay
        anchors.centerIn: parent
        modal: true
        width: Math.min(520, parent ? parent.width - 40 : 520)
        height: Math.min(implicitHeaderHeight + content.implicitHeight + topPadding + bottomPadding,
                         parent ? parent.height - 40 : 640)
        padding: 20
        visible: sheets.sheet !== ""
        closePolicy: Popup.CloseOnEscape
        onClosed: sheets.sheetChangeRequested("")
        header: ToolBar {
            RowLayout {
                anchors.fill: parent
                anchors.leftMargin: 8
                ToolButton {
                    objectName: "backup.sheet.cancel"
                    text: qsTr("Cancel")
                    onClicked: sheetDialog.close()
                }
                Item {
                    Layout.fillWidth: true
                }
            }
        }
        ScrollView {
            id: scroll
            anchors.fill: parent
            contentWidth: availableWidth
            clip: true
            Loader {
                id: content
                width: scroll.availableWidth
                active: sheets.sheet !== ""
                sourceComponent: sheets.sheet === "type" ? typeScreen : changeScreen
            }
        }
    }
    Component {
        id: changeScreen
        NewRecoveryPhraseView {
            onDone: sheetDialog.close()
        }
    }
    Component {
        id: typeScreen
        TypePhraseView {
            status: sheets.status
            onDone: sheetDialog.close()
        }
    }
}
