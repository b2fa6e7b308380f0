import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Kandro.Account
import Kandro.ChatList
import Kandro.Ui

// The chats column's list: the search field, then the chats (with the
// people and channels the service found while searching), "No chats yet"
// when there are none, or "No Results" when the search matches nothing.
// Clicking a row chooses that chat; a row's context menu offers the peek and
// its delete item.
Item {
    id: view

    // The real app state and chat view model (see ChatListModel).
    property var appViewModel: null
    property var chatViewModel: null
    // The app's voice player and chain for the peek's note bubbles, or null.
    property QtObject notes: null
    // The open chat's id, "" for none; a row click reports through chatChosen.
    property string selectedChatId
    // The chat shown in the peek, "" for none.
    property string peekedChatId
    readonly property alias listModel: chats

    signal chatChosen(string chatId)
    // The new-chat menu's choices; the sheets they open live elsewhere.
    signal newChatRequested
    signal newGroupRequested
    signal joinGroupRequested
    signal channelChosen(string roomId)

    objectName: "chat.list"

    ChatListModel {
        id: chats
        appViewModel: view.appViewModel
        chatViewModel: view.chatViewModel
    }

    // Each time the list comes on screen the chats are read again.
    Component.onCompleted: chats.refresh()
    onVisibleChanged: if (visible)
        chats.refresh()

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        RowLayout {
            Layout.fillWidth: true
            Layout.leftMargin: 10
            Layout.rightMargin: 10
            Layout.topMargin: 6
            Layout.bottomMargin: 6
            spacing: 6
            TextField {
                id: search
                objectName: "chat.list.search"
                Layout.fillWidth: true
                placeholderText: qsTr("Search")
                Accessible.name: placeholderText
                text: chats.search.text
                onTextEdited: chats.search.text = text
            }
            ToolButton {
                objectName: "chat.list.newChat"
                // Read by what it opens, not as its plus sign.
                Accessible.name: qsTr("New Chat")
                Accessible.description: AccessibleIds.of(objectName)
                text: "+"
                font.pointSize: 15
                onClicked: newChatMenu.open()
                Menu {
                    id: newChatMenu
                    y: parent.height
                    MenuItem {
                        objectName: "chat.list.newChat.direct"
                        text: qsTr("New Chat")
                        onTriggered: view.newChatRequested()
                    }
                    MenuItem {
                        objectName: "chat.list.newGroup"
                        text: qsTr("New Group")
                        visible: chats.groupsSupported
                        height: visible ? implicitHeight : 0
                        onTriggered: view.newGroupRequested()
                    }
                    MenuItem {
                        objectName: "chat.list.joinGroup"
                        text: qsTr("Join by Link")
                        visible: chats.groupsSupported
                        height: visible ? implicitHeight : 0
                        onTriggered: view.joinGroupRequested()
                    }
                }
            }
        }

        UnavailableScreen {
            objectName: "chat.list.noResults"
            visible: chats.contentState === "noResults"
            Layout.fillWidth: true
            Layout.fillHeight: true
            symbolName: "magnifyingglass"
            title: qsTr("No Results")
            message: qsTr("No chats matching \"%1\"").arg(chats.search.text)
        }

        Item {
            objectName: "chat.list.empty"
            visible: chats.contentState === "empty"
            Layout.fillWidth: true
            Layout.fillHeight: true
            Column {
                anchors.horizontalCenter: parent.horizontalCenter
                y: 40
                spacing: 12
                SymbolImage {
                    anchors.horizontalCenter: parent.horizontalCenter
                    name: "bubble.right"
                    color: AppPalette.secondaryText
                    pointSize: 26
                }
                Label {
                    anchors.horizontalCenter: parent.horizontalCenter
                    text: qsTr("No chats yet")
                    font.bold: true
                    color: AppPalette.secondaryText
                }
                Label {
                    anchors.horizontalCenter: parent.horizontalCenter
                    text: qsTr("Click + to start a new chat")
                    color: AppPalette.secondaryText
                }
            }
        }

        ListView {
            id: list
            objectName: "chat.list.rows"
            visible: chats.contentState === "list"
            Layout.fillWidth: true
            Layout.fillHeight: true
            clip: true
            // A list of its own to assistive technology, so that a point outside it
            // never finds a row it scrolled out of sight.
            Accessible.role: Accessible.List
            Accessible.name: qsTr("Chats")
            model: chats
            // One stop of Tab (see ListRow); the Menu key opens a row's menu.
            activeFocusOnTab: true
            keyNavigationEnabled: true
            delegate: ListRow {
                id: delegate
                required property string chatId
                required property string peerId
                required property string title
                required property string initial
                required property string preview
                required property bool hasPreview
                required property string time
                required property int unreadCount
                required property string deleteLabel
                required property bool canPreview
                readonly property alias menu: rowMenu

                objectName: "chat.list.row." + chatId
                // Read as one line: the chat, its unread count and its last
                // message.
                Accessible.name: {
                    const parts = [title];
                    if (unreadCount > 0)
                        parts.push(qsTr("%1 unread").arg(unreadCount));
                    if (hasPreview)
                        parts.push(preview.replace(/[\r\n]+/g, " "));
                    return parts.join(", ");
                }
                Accessible.description: AccessibleIds.of(objectName)
                width: ListView.view.width
                highlighted: view.selectedChatId === chatId
                // A quiet selection, so that the row's own colours stay legible.
                background: Rectangle {
                    color: delegate.highlighted ? AppPalette.gray5
                                                : delegate.hovered ? AppPalette.gray6 : "transparent"
                }
                onClicked: view.chatChosen(chatId)
                Keys.onMenuPressed: rowMenu.popup(delegate, 0, delegate.height)
                contentItem: ChatRow {
                    peerId: delegate.peerId
                    title: delegate.title
                    initial: delegate.initial
                    preview: delegate.preview
                    hasPreview: delegate.hasPreview
                    time: delegate.time
                    unreadCount: delegate.unreadCount
                }
                // The secondary click is the menu's alone. The row itself takes
                // presses of every button, and a secondary click also chose the
                // chat (a peek then opened over the open chat, which marked its
                // messages read); this area above it takes only that button and
                // leaves the primary one to the row.
                MouseArea {
                    anchors.fill: parent
                    acceptedButtons: Qt.RightButton
                    onClicked: mouse => rowMenu.popup(delegate, mouse.x, mouse.y)
                }
                Menu {
                    id: rowMenu
                    objectName: "chat.list.rowMenu." + delegate.chatId
                    MenuItem {
                        objectName: "chat.list.preview." + delegate.chatId
                        text: qsTr("Preview")
                        visible: delegate.canPreview
                        height: visible ? implicitHeight : 0
                        onTriggered: view.peekedChatId = delegate.chatId
                    }
                    MenuItem {
                        objectName: "chat.list.delete." + delegate.chatId
                        text: delegate.deleteLabel
                        palette.windowText: AppPalette.blue
                        onTriggered: chats.deletion.requestDelete(delegate.chatId)
                    }
                }
            }
            footer: FoundSections {
                width: ListView.view.width
                model: chats
                onChannelChosen: roomId => view.channelChosen(roomId)
            }
        }
    }

    ChatPeekView {
        id: peek
        appViewModel: view.appViewModel
        chatViewModel: view.chatViewModel
        notes: view.notes
        chatId: view.peekedChatId
        onFinished: openChat => {
            const chosen = view.peekedChatId;
            view.peekedChatId = "";
            if (openChat)
                view.chatChosen(chosen);
        }
    }
    onPeekedChatIdChanged: if (peekedChatId !== "")
        peek.open()

    ChatListAlerts {
        id: alerts
        objectName: "chat.list.alerts"
        deletion: chats.deletion
    }
}
