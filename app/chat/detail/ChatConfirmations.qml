import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Kandro.ChatDetail

// The four confirmations that guard deleting the chat, clearing its history
// and deleting messages. Each is open while its flag in the screen state is
// set; however it closes (a button, Escape, a click outside), the flag is set
// back, so the next request opens it again.
Item {
    id: confirmations

    required property ChatDetailState screenState

    readonly property alias deleteChat: deleteChatDialog
    readonly property alias clearMine: clearMineDialog
    readonly property alias clearBoth: clearBothDialog
    readonly property alias deleteMessages: deleteMessagesDialog

    component Confirmation: Dialog {
        id: dialog
        property bool shown: false
        property string message
        signal reset

        parent: Overlay.overlay
        anchors.centerIn: parent
        width: Math.min(420, parent ? parent.width - 40 : 420)
        modal: true
        closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
        onShownChanged: {
            if (shown && !visible)
                open();
            else if (!shown && visible)
                close();
        }
        onClosed: reset()

        Label {
            objectName: dialog.objectName + ".message"
            width: parent.width
            text: dialog.message
            wrapMode: Text.WordWrap
            textFormat: Text.PlainText
        }
    }

    component DialogButton: Button {
        property bool destructive: false
        palette.buttonText: destructive ? "red" : undefined
        Layout.fillWidth: true
    }

    Confirmation {
        id: deleteChatDialog
        objectName: "chatDetail.deleteChatDialog"
        title: qsTr("Delete Chat")
        shown: confirmations.screenState.confirmations.showingDeleteAlert
        message: confirmations.screenState.confirmations.deleteChatMessage
        onReset: confirmations.screenState.confirmations.showingDeleteAlert = false
        footer: ColumnLayout {
            spacing: 6
            DialogButton {
                objectName: "chatDetail.deleteChat.forMe"
                destructive: true
                text: qsTr("Delete for Me")
                onClicked: {
                    deleteChatDialog.close();
                    confirmations.screenState.confirmations.deleteChat("delete_for_me");
                }
            }
            DialogButton {
                objectName: "chatDetail.deleteChat.forBoth"
                destructive: true
                text: qsTr("Delete for Both")
                onClicked: {
                    deleteChatDialog.close();
                    confirmations.screenState.confirmations.deleteChat("delete_for_both");
                }
            }
            DialogButton {
                objectName: "chatDetail.deleteChat.cancel"
                text: qsTr("Cancel")
                onClicked: deleteChatDialog.close()
            }
        }
    }

    Confirmation {
        id: clearMineDialog
        objectName: "chatDetail.clearMineDialog"
        title: qsTr("Clear My History")
        shown: confirmations.screenState.confirmations.showClearMineConfirm
        message: confirmations.screenState.confirmations.clearMineMessage
        onReset: confirmations.screenState.confirmations.showClearMineConfirm = false
        footer: RowLayout {
            spacing: 6
            DialogButton {
                objectName: "chatDetail.clearMine.cancel"
                text: qsTr("Cancel")
                onClicked: clearMineDialog.close()
            }
            DialogButton {
                objectName: "chatDetail.clearMine.clear"
                destructive: true
                text: qsTr("Clear")
                onClicked: {
                    clearMineDialog.close();
                    confirmations.screenState.confirmations.clearHistory("for_me");
                }
            }
        }
    }

    Confirmation {
        id: clearBothDialog
        objectName: "chatDetail.clearBothDialog"
        title: qsTr("Clear History for Both")
        shown: confirmations.screenState.confirmations.showClearBothConfirm
        message: confirmations.screenState.confirmations.clearBothMessage
        onReset: confirmations.screenState.confirmations.showClearBothConfirm = false
        footer: RowLayout {
            spacing: 6
            DialogButton {
                objectName: "chatDetail.clearBoth.cancel"
                text: qsTr("Cancel")
                onClicked: clearBothDialog.close()
            }
            DialogButton {
                objectName: "chatDetail.clearBoth.clear"
                destructive: true
                text: qsTr("Clear for Both")
                onClicked: {
                    clearBothDialog.close();
                    confirmations.screenState.confirmations.clearHistory("for_both");
                }
            }
        }
    }

    Confirmation {
        id: deleteMessagesDialog
        objectName: "chatDetail.deleteMessagesDialog"
        title: confirmations.screenState.selection.deleteDialogTitle
        shown: confirmations.screenState.selection.showDeleteScopeDialog
        message: confirmations.screenState.selection.deleteDialogMessage
        onReset: confirmations.screenState.selection.showDeleteScopeDialog = false
        footer: ColumnLayout {
            spacing: 6
            DialogButton {
                objectName: "chatDetail.deleteMessages.forMe"
                destructive: true
                text: qsTr("Delete for Me")
                onClicked: {
                    deleteMessagesDialog.close();
                    confirmations.screenState.selection.deleteSelected("for_me");
                }
            }
            DialogButton {
                objectName: "chatDetail.deleteMessages.forEveryone"
                visible: confirmations.screenState.selection.deleteDialogForEveryone
                destructive: true
                text: qsTr("Delete for Everyone")
                onClicked: {
                    deleteMessagesDialog.close();
                    confirmations.screenState.selection.deleteSelected("for_everyone");
                }
            }
            DialogButton {
                objectName: "chatDetail.deleteMessages.cancel"
                text: qsTr("Cancel")
                onClicked: deleteMessagesDialog.close()
            }
        }
    }
}
