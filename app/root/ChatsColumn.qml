pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Kandro.Account
import Kandro.Root
import Kandro.Ui

// The chats tab: the app state's chats, newest order as the app state keeps
// it; picking a row opens the chat in the detail column. With the real app
// state and chat view model given, the full chat list (search, previews,
// actions) takes the place of the plain list.
ColumnLayout {
    id: column

    required property RootViewModel model
    property QtObject appViewModel: null
    property QtObject chatViewModel: null
    // The app's voice player and chain, handed to the list's peek.
    property QtObject notes: null
    spacing: 0

    ChatsColumnScreens {
        id: screens
    }

    ColumnHeader {
        Layout.fillWidth: true
        title: qsTr("Chats")
        // Signed in while the connection is down.
        subtitle: column.model.chatVM && column.model.chatVM.selfId !== "" && !column.model.chatVM.connected ? qsTr("Not connected") : ""
    }

    Loader {
        id: fullList
        objectName: "chats.fullList"
        active: column.appViewModel !== null
        visible: active
        Layout.fillWidth: true
        Layout.fillHeight: true
        sourceComponent: screens.chatList
        onLoaded: {
            item.appViewModel = Qt.binding(() => column.appViewModel);
            item.chatViewModel = Qt.binding(() => column.chatViewModel);
            item.notes = Qt.binding(() => column.notes);
            item.selectedChatId = Qt.binding(() => column.model.selectedChatId);
        }
        Connections {
            target: fullList.item
            ignoreUnknownSignals: true
            function onChatChosen(chatId) {
                column.model.selectedChatId = chatId;
            }
            function onNewChatRequested() {
                newChatSheet.open();
            }
            function onNewGroupRequested() {
                newGroupSheet.open();
            }
            function onJoinGroupRequested() {
                joinGroupSheet.channelRoom = "";
                joinGroupSheet.givenLink = "";
                joinGroupSheet.open();
            }
            // A channel the search found: joined by a link of its room alone.
            function onChannelChosen(roomId) {
                joinGroupSheet.channelRoom = roomId;
                joinGroupSheet.givenLink = "";
                joinGroupSheet.open();
            }
        }
    }

    // A sheet holding a fresh screen each time it opens. The screen closes it
    // with its `dismissed` signal and hears `disappear()` once it has gone,
    // however it was closed.
    component ScreenSheet: LargeSheet {
        id: sheet
        property Component screenComponent
        signal screenLoaded(QtObject screen)
        padding: 0
        closePolicy: Popup.CloseOnEscape
        onAboutToShow: screenLoader.active = true
        onClosed: {
            if (screenLoader.item)
                screenLoader.item.disappear();
            // Not at once: the screen may still be on its way out of the
            // call that closed the sheet.
            Qt.callLater(() => {
                if (!sheet.visible)
                    screenLoader.active = false;
            });
        }
        contentItem: Loader {
            id: screenLoader
            objectName: sheet.objectName + ".screen"
            active: false
            sourceComponent: sheet.screenComponent
            onLoaded: sheet.screenLoaded(item)
        }
        Connections {
            target: screenLoader.item
            ignoreUnknownSignals: true
            function onDismissed() {
                sheet.close();
            }
        }
    }

    ScreenSheet {
        id: newChatSheet
        objectName: "sheet.newChat"
        screenComponent: screens.newChat
        onScreenLoaded: screen => {
            // The root links the contact screens.
            screen.contactsScreenAvailable = true;
            screen.appViewModel = Qt.binding(() => column.appViewModel);
            screen.chatViewModel = Qt.binding(() => column.chatViewModel);
        }
    }

    ScreenSheet {
        id: newGroupSheet
        objectName: "sheet.newGroup"
        screenComponent: screens.newGroup
        onScreenLoaded: screen => {
            screen.appViewModel = Qt.binding(() => column.appViewModel);
            screen.chatViewModel = Qt.binding(() => column.chatViewModel);
        }
    }

    ScreenSheet {
        id: joinGroupSheet
        property string channelRoom: ""
        // An invitation link the app was opened with.
        property string givenLink: ""
        objectName: "sheet.joinGroup"
        screenComponent: screens.joinGroup
        onScreenLoaded: screen => {
            screen.appViewModel = Qt.binding(() => column.appViewModel);
            if (givenLink.length > 0)
                screen.initialLink = givenLink;
            else if (channelRoom.length > 0)
                screen.initialLink = screen.model.channelLink(channelRoom);
        }
    }

    // A group invitation link the app was opened with (a second start, the
    // desktop's link handler) opens the join sheet, as a click on the link
    // in a chat does.
    function openGivenLink() {
        if (column.appViewModel === null || column.model.groupLink.link === "" || joinGroupSheet.opened)
            return;
        joinGroupSheet.channelRoom = "";
        joinGroupSheet.givenLink = column.model.groupLink.link;
        column.model.groupLink.taken();
        joinGroupSheet.open();
    }
    onAppViewModelChanged: openGivenLink()
    Component.onCompleted: openGivenLink()
    Connections {
        target: column.model.groupLink
        function onLinkChanged() {
            column.openGivenLink();
        }
    }
    Connections {
        target: joinGroupSheet
        function onClosed() {
            // After the sheet let its screen go: the next one starts fresh.
            Qt.callLater(column.openGivenLink);
        }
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
        // A list of its own to assistive technology, so that a point outside it
        // never finds a row it scrolled out of sight.
        Accessible.role: Accessible.List
        Accessible.name: qsTr("Chats")
        model: rows
        visible: column.appViewModel === null && rows.count > 0
        delegate: ItemDelegate {
            id: chatRow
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
                    text: chatRow.title
                    elide: Text.ElideRight
                }
                Rectangle {
                    visible: chatRow.unreadCount > 0
                    height: 18
                    width: Math.max(18, unreadText.implicitWidth + 10)
                    radius: 9
                    color: AppPalette.blue
                    Text {
                        id: unreadText
                        anchors.centerIn: parent
                        text: chatRow.unreadCount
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
        visible: column.appViewModel === null && rows.count === 0
        Layout.fillWidth: true
        Layout.fillHeight: true
        symbolName: "bubble.left.and.bubble.right"
        title: qsTr("No chats yet")
        message: column.model.chatVM && column.model.chatVM.connected
            ? qsTr("Conversations appear here when you send or receive a message.")
            : qsTr("Sign in to see your chats.")
    }
}
