import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Kandro.Account

// The sheet in which the signed-in user deletes the account for good: what
// deletion removes, the own id typed as confirmation, and the delete button.
// It closes itself once the account is gone (the own id is cleared), and
// clears an old error whenever it closes.
Dialog {
    id: sheet

    // The session view model: selfId, connected, isDeletingAccount,
    // accountDeleteError and deleteAccount().
    property QtObject vm: null
    property bool shown: false
    signal dismissed

    readonly property string selfId: vm ? vm.selfId : ""
    readonly property bool deleting: vm ? vm.isDeletingAccount : false
    readonly property bool connected: vm ? vm.connected : false
    readonly property string error: vm && vm.accountDeleteError ? vm.accountDeleteError : ""
    readonly property bool canConfirm: actions.deletionConfirmed(confirmField.text, selfId)

    parent: Overlay.overlay
    anchors.centerIn: parent
    modal: true
    width: Math.min(480, parent ? parent.width - 40 : 480)
    height: Math.min(Math.max(420, implicitHeight), parent ? parent.height - 40 : 420)
    padding: 20
    onShownChanged: shown ? open() : close()
    onAboutToShow: confirmField.text = ""
    onClosed: {
        if (vm)
            vm.accountDeleteError = "";
        dismissed();
    }
    onSelfIdChanged: if (selfId === "" && opened)
        close()

    AccountActions {
        id: actions
    }

    header: ToolBar {
        RowLayout {
            anchors.fill: parent
            anchors.leftMargin: 16
            anchors.rightMargin: 8
            Label {
                Layout.fillWidth: true
                text: qsTr("Delete Account")
                font.bold: true
                font.pointSize: 14
                elide: Text.ElideRight
            }
            ToolButton {
                objectName: "deleteAccount.cancel"
                text: qsTr("Cancel")
                onClicked: sheet.close()
            }
        }
    }

    ScrollView {
        anchors.fill: parent
        contentWidth: availableWidth

        ColumnLayout {
            width: parent.width
            spacing: 16

            Label {
                Layout.fillWidth: true
                wrapMode: Text.WordWrap
                text: qsTr("Deleting your account removes your profile, your contacts, your message history on our servers and the sessions of your devices. You leave your groups and channels; a channel with no other admin is deleted. Messages you sent stay with the people you wrote to. Your Kandro ID is never given to anyone else. This cannot be undone.")
            }
            TextField {
                id: confirmField
                objectName: "deleteAccount.confirmField"
                Layout.fillWidth: true
                placeholderText: qsTr("Type your Kandro ID to confirm")
                Accessible.name: placeholderText
                inputMethodHints: Qt.ImhNoPredictiveText | Qt.ImhNoAutoUppercase
            }
            Label {
                objectName: "deleteAccount.status"
                visible: text !== ""
                Layout.fillWidth: true
                wrapMode: Text.WordWrap
                color: sheet.error !== "" ? "#d70015" : palette.windowText
                opacity: sheet.error !== "" ? 1 : 0.7
                text: sheet.error !== "" ? sheet.error
                    : !sheet.connected ? qsTr("Connect to the server to delete your account.") : ""
            }
            Button {
                objectName: "deleteAccount.confirm"
                Layout.fillWidth: true
                enabled: sheet.canConfirm && sheet.connected && !sheet.deleting
                text: sheet.deleting ? "" : qsTr("Delete My Account")
                palette.buttonText: "#d70015"
                BusyIndicator {
                    objectName: "deleteAccount.spinner"
                    anchors.centerIn: parent
                    height: parent.height - 8
                    width: height
                    running: sheet.deleting
                    visible: running
                }
                onClicked: if (sheet.vm)
                    sheet.vm.deleteAccount()
            }
        }
    }
}
