pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Kandro.ChatDetail

// The four confirmations that guard deleting the chat, clearing its history
// and deleting messages. Each is open while its flag in the screen state is
// set; however it closes (a button, Escape, a click outside), the flag is set
// back, so the next request opens it again. Each is built when its flag is
// set and dropped once it has closed, so `deleteChat` and the others are null
// while their flag is not set.
Item {
    id: confirmations

    required property ChatDetailState screenState

    readonly property Dialog deleteChat: built.deleteChat
    readonly property Dialog clearMine: built.clearMine
    readonly property Dialog clearBoth: built.clearBoth
    readonly property Dialog deleteMessages: built.deleteMessages

    readonly property bool deleteChatWanted: screenState.confirmations.showingDeleteAlert
    readonly property bool clearMineWanted: screenState.confirmations.showClearMineConfirm
    readonly property bool clearBothWanted: screenState.confirmations.showClearBothConfirm
    readonly property bool deleteMessagesWanted: screenState.selection.showDeleteScopeDialog

    onDeleteChatWantedChanged: build("deleteChat", deleteChatComponent, deleteChatWanted)
    onClearMineWantedChanged: build("clearMine", clearMineComponent, clearMineWanted)
    onClearBothWantedChanged: build("clearBoth", clearBothComponent, clearBothWanted)
    onDeleteMessagesWantedChanged: build("deleteMessages", deleteMessagesComponent, deleteMessagesWanted)
    Component.onCompleted: {
        build("deleteChat", deleteChatComponent, deleteChatWanted);
        build("clearMine", clearMineComponent, clearMineWanted);
        build("clearBoth", clearBothComponent, clearBothWanted);
        build("deleteMessages", deleteMessagesComponent, deleteMessagesWanted);
    }

    // A confirmation opens itself once built (its flag is set by then) and
    // closes when its flag is cleared; a closed one is dropped once the
    // handlers of the change that closed it have run.
    function build(name: string, component: Component, wanted: bool) {
        if (wanted && !built[name])
            built[name] = component.createObject(confirmations);
        else if (!wanted && built[name])
            dropTimer.restart();
    }

    QtObject {
        id: built
        property Dialog deleteChat: null
        property Dialog clearMine: null
        property Dialog clearBoth: null
        property Dialog deleteMessages: null
    }

    Timer {
        id: dropTimer
        interval: 0
        onTriggered: {
            for (const name of ["deleteChat", "clearMine", "clearBoth", "deleteMessages"]) {
                const dialog = built[name] as Dialog;
                if (dialog && !dialog.visible) {
                    built[name] = null;
                    dialog.destroy();
                }
            }
        }
    }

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
        Component.onCompleted: {
            if (shown)
                open();
        }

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

    Component {
        id: deleteChatComponent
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
    }

    Component {
        id: clearMineComponent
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
    }

    Component {
        id: clearBothComponent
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
    }

    Component {
        id: deleteMessagesComponent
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
}
