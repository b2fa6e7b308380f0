import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Kandro.Account
import Kandro.Root

// The chats tab: the app state's chats, newest order as the app state keeps
// it; picking a row opens the chat in the detail column.
ColumnLayout {
    id: column

    required property RootViewModel model
    spacing: 0

    ColumnHeader {
        Layout.fillWidth: true
        title: qsTr("Chats")
    }

    ChatRowsModel {
        id: rows
        appVM: column.model.appVM
    }

    ListView {
        id: list
        objectName: "chats.list"
        Layout.fillWidth: true
        Layout.fillHeight: true
        clip: true
        model: rows
        visible: rows.count > 0
        delegate: ItemDelegate {
            required property string chatId
            required property string title
            required property int unreadCount
            objectName: "chatRow." + chatId
            width: ListView.view.width
            highlighted: column.model.selectedChatId === chatId
            onClicked: column.model.selectedChatId = chatId
            contentItem: RowLayout {
                spacing: 8
                Label {
                    Layout.fillWidth: true
                    text: title
                    elide: Text.ElideRight
                }
                Rectangle {
                    visible: unreadCount > 0
                    height: 18
                    width: Math.max(18, unreadText.implicitWidth + 10)
                    radius: 9
                    color: AppPalette.blue
                    Text {
                        id: unreadText
                        anchors.centerIn: parent
                        text: unreadCount
                        color: "white"
                        font.pointSize: 8
                        font.bold: true
                    }
                }
            }
        }
    }

    UnavailableScreen {
        objectName: "chats.empty"
        visible: rows.count === 0
        Layout.fillWidth: true
        Layout.fillHeight: true
        symbolName: "bubble.left.and.bubble.right"
        title: qsTr("No chats yet")
        message: column.model.chatVM && column.model.chatVM.connected
            ? qsTr("Conversations appear here when you send or receive a message.")
            : qsTr("Sign in to see your chats.")
    }
}
