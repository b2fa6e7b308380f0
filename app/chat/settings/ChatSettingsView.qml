import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Kandro.Account
import Kandro.ChatSettings
import Kandro.Contacts
import Kandro.Library
import Kandro.Settings
import Kandro.SharedContent
import Kandro.Ui

// The settings sheet of one chat: who or what it is, the call, mute and
// contact tiles, what a one-to-one chat shares, the wallpaper, and the
// destructive actions with, for a one-to-one chat, blocking and reporting
// the peer. Calls, clearing and deleting are handed back to the
// presenter, which closes the sheet and asks for confirmation itself; the
// sheet flips the mute flag on its own.
Page {
    id: sheet

    required property var appViewModel
    property QtObject chatViewModel: null
    required property string chatId
    property bool connected: false
    property bool peerDeleted: false
    // The app's voice player and chain for the shared voice messages, or
    // null.
    property QtObject notes: null
    // The signed-in surface the report row sends with; no report row
    // without one.
    property QtObject reportSurface: null

    readonly property alias model: settings

    signal dismissed
    signal startCall(string kind)
    signal clearMyHistory
    signal clearHistoryForBoth
    signal deleteChat
    // A wallpaper was picked for this chat (or it went back to the default).
    signal wallpaperChosen

    objectName: "chatSettings"
    implicitWidth: 560
    implicitHeight: 760

    ChatSettingsModel {
        id: settings
        services: ChatSettingsServices
        appViewModel: sheet.appViewModel
        chatId: sheet.chatId
        connected: sheet.connected
        peerDeleted: sheet.peerDeleted
    }

    // The sheet's own navigation: the settings, and the wallpaper picker
    // pushed over them.
    readonly property alias stack: stack
    readonly property alias contactEditor: contactEditor

    header: ToolBar {
        visible: !(stack.currentItem && stack.currentItem.ownHeader === true)
        RowLayout {
            anchors.fill: parent
            ToolButton {
                objectName: "chatSettings.close"
                visible: stack.depth === 1
                text: qsTr("Close")
                onClicked: sheet.dismissed()
            }
            ToolButton {
                objectName: "chatSettings.back"
                visible: stack.depth > 1
                text: qsTr("Back")
                onClicked: stack.pop()
            }
            Label {
                Layout.fillWidth: true
                horizontalAlignment: Text.AlignHCenter
                text: stack.depth > 1 && stack.currentItem ? (stack.currentItem.title || "") : qsTr("Chat Settings")
                font.bold: true
            }
            Item {
                implicitWidth: 60
            }
        }
    }

    component Tile: Button {
        property string symbol
        implicitWidth: 96
        implicitHeight: 64
        contentItem: ColumnLayout {
            spacing: 2
            SymbolImage {
                Layout.alignment: Qt.AlignHCenter
                name: parent.parent.symbol
                color: parent.parent.enabled ? AppPalette.blue : AppPalette.secondaryText
            }
            Label {
                Layout.alignment: Qt.AlignHCenter
                text: parent.parent.text
                color: parent.parent.enabled ? AppPalette.blue : AppPalette.secondaryText
                font.pointSize: 9
            }
        }
    }

    component SectionBox: Frame {
        Layout.fillWidth: true
        Layout.leftMargin: 16
        Layout.rightMargin: 16
    }

    PageStack {
        id: stack
        anchors.fill: parent
        initialItem: scroll
        // The shared rows count again each time they come back into view.
        onDepthChanged: {
            if (depth === 1 && settings.isDirect)
                sheet.refreshShared();
        }
    }

    function refreshShared() {
        sharedRows.loadCounts();
        sharedGroups.load();
    }
    Component.onCompleted: {
        if (settings.isDirect)
            refreshShared();
    }

    ScrollView {
        id: scroll
        contentWidth: availableWidth

        ColumnLayout {
            width: scroll.availableWidth
            spacing: 12

            // Who or what the chat is, and the tiles.
            ColumnLayout {
                Layout.alignment: Qt.AlignHCenter
                Layout.topMargin: 16
                spacing: 8

                PeerAvatar {
                    objectName: "chatSettings.avatar"
                    Layout.alignment: Qt.AlignHCenter
                    kandroId: settings.peerId
                    initial: settings.initial
                    size: 72
                }
                Label {
                    objectName: "chatSettings.title"
                    Layout.alignment: Qt.AlignHCenter
                    text: settings.title
                    textFormat: Text.PlainText
                    font.bold: true
                    font.pointSize: 15
                }
                Label {
                    objectName: "chatSettings.peerId"
                    Layout.alignment: Qt.AlignHCenter
                    visible: settings.showsPeerId
                    text: settings.peerId
                    textFormat: Text.PlainText
                    color: AppPalette.secondaryText
                    font.pointSize: 9
                }
                RowLayout {
                    Layout.alignment: Qt.AlignHCenter
                    Layout.topMargin: 8
                    spacing: 8
                    Tile {
                        objectName: settings.callsLive ? "chatSettings.voiceCall" : ""
                        symbol: "phone.fill"
                        text: qsTr("audio")
                        enabled: settings.callsEnabled
                        onClicked: sheet.startCall("audio")
                    }
                    Tile {
                        objectName: settings.callsLive ? "chatSettings.videoCall" : ""
                        symbol: "video.fill"
                        text: qsTr("video")
                        enabled: settings.callsEnabled
                        onClicked: sheet.startCall("video")
                    }
                    Tile {
                        objectName: "chatSettings.mute"
                        symbol: settings.muteSymbol
                        text: settings.muteTitle
                        onClicked: settings.toggleMute()
                    }
                    Tile {
                        objectName: "chatSettings.editContact"
                        symbol: settings.contactSymbol
                        text: settings.contactTitle
                        enabled: settings.contactEnabled
                        onClicked: contactEditor.open()
                    }
                }
            }

            // What the user and the peer share: the items by kind and the
            // groups in common.
            SectionBox {
                objectName: "chatSettings.shared"
                visible: settings.isDirect
                padding: 1
                ColumnLayout {
                    width: parent.width
                    spacing: 0
                    Label {
                        Layout.leftMargin: 12
                        Layout.topMargin: 8
                        text: qsTr("Shared")
                        font.bold: true
                    }
                    SharedMediaRows {
                        id: sharedRows
                        Layout.fillWidth: true
                        appViewModel: sheet.appViewModel
                        chatViewModel: sheet.chatViewModel
                        chatId: sheet.chatId
                        onSectionOpened: section => stack.push(sharedList, {
                                section: section
                            })
                    }
                    SharedGroupsRow {
                        id: sharedGroups
                        Layout.fillWidth: true
                        appViewModel: sheet.appViewModel
                        userId: settings.peerId
                        onListOpened: stack.push(groupsList)
                    }
                }
            }

            SectionBox {
                padding: 1
                ListRow {
                    objectName: "chatSettings.wallpaper"
                    Accessible.name: qsTr("Wallpaper")
                    Accessible.description: AccessibleIds.of(objectName)
                    width: parent.width
                    onClicked: stack.push(wallpaperPicker)
                    contentItem: RowLayout {
                        spacing: 8
                        SymbolImage {
                            name: "photo.on.rectangle"
                            color: AppPalette.blue
                        }
                        Label {
                            Layout.fillWidth: true
                            text: qsTr("Wallpaper")
                        }
                        Label {
                            Accessible.ignored: true
                            text: "\u203A"
                            color: AppPalette.secondaryText
                        }
                    }
                }
            }

            SectionBox {
                ColumnLayout {
                    width: parent.width
                    spacing: 4
                    Button {
                        objectName: "chatSettings.clearMine"
                        Layout.fillWidth: true
                        flat: true
                        text: qsTr("Clear My History")
                        onClicked: sheet.clearMyHistory()
                    }
                    Button {
                        objectName: "chatSettings.clearBoth"
                        Layout.fillWidth: true
                        flat: true
                        text: qsTr("Clear History for Both")
                        palette.buttonText: AppPalette.red
                        onClicked: sheet.clearHistoryForBoth()
                    }
                    Button {
                        objectName: "chatSettings.deleteChat"
                        Layout.fillWidth: true
                        flat: true
                        text: qsTr("Delete Chat")
                        palette.buttonText: AppPalette.red
                        onClicked: sheet.deleteChat()
                    }
                    // Blocking and reporting the peer.
                    ColumnLayout {
                        objectName: "chatSettings.blockAndReport"
                        Layout.fillWidth: true
                        visible: settings.showsBlockAndReport
                        spacing: 0
                        Loader {
                            id: blockRow
                            objectName: "chatSettings.block"
                            Layout.fillWidth: true
                            active: settings.showsBlockAndReport
                            visible: settings.blockShown
                            // Offline the row stays in place but takes no
                            // request: nothing could go out.
                            enabled: settings.blockEnabled
                            opacity: enabled ? 1 : 0.5
                            sourceComponent: Component {
                                BlockUserRow {}
                            }
                            onLoaded: {
                                item.peer = Qt.binding(() => settings.peerId);
                                item.blocked = Qt.binding(() => settings.blocked);
                                item.available = Qt.binding(() => settings.blockShown);
                            }
                            Connections {
                                target: blockRow.item
                                ignoreUnknownSignals: true
                                function onBlockRequested(blocked) {
                                    settings.block(blocked);
                                }
                            }
                        }
                        ScreenLoader {
                            id: reportRow
                            objectName: "chatSettings.report"
                            Layout.fillWidth: true
                            // The row hides itself while the server names no
                            // moderation account: it then takes no room.
                            Layout.preferredHeight: item && item.visible ? item.implicitHeight : 0
                            active: settings.showsBlockAndReport && sheet.reportSurface !== null
                            Component.onCompleted: reload()
                            onActiveChanged: reload()
                            function reload() {
                                if (active)
                                    load(reportRowScreen, {
                                        vm: sheet.reportSurface,
                                        target: "user",
                                        user: settings.peerId
                                    });
                            }
                            Component {
                                id: reportRowScreen
                                ReportRow {
                                    vm: (parent as ScreenLoader).initial.vm
                                    target: (parent as ScreenLoader).initial.target
                                    user: (parent as ScreenLoader).initial.user
                                }
                            }
                        }
                    }
                }
            }
        }
    }

    // This chat's own wallpaper; each pick is stored at once and the chat
    // screen is told.
    Component {
        id: wallpaperPicker
        ChatWallpaperPicker {
            chat: sheet.chatId.toUpperCase()
            onCurrentChanged: sheet.wallpaperChosen()
        }
    }

    Component {
        id: sharedList
        SharedMediaList {
            appViewModel: sheet.appViewModel
            chatViewModel: sheet.chatViewModel
            chatId: sheet.chatId
            section: "media"
            notes: sheet.notes
            onClosed: stack.pop()
        }
    }

    Component {
        id: groupsList
        SharedGroupsList {
            rooms: sharedGroups.rooms
            onRoomOpened: chatId => {
                sheet.dismissed();
                sharedGroups.rooms.openRoom(chatId);
            }
        }
    }

    ContactEditorSheet {
        id: contactEditor
        objectName: "chatSettings.contactEditor"
        appViewModel: sheet.appViewModel
        chatViewModel: sheet.chatViewModel
        peerId: settings.peerId
        contactId: settings.contactId
    }
}
