pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Kandro.Account
import Kandro.Ui
import Kandro.Library
import Kandro.ChatList

// The bar above the message list: the chat's avatar and its two-line title
// (encryption mark, name, status line), both opening the chat's information,
// and for a one-to-one chat a menu with the key checks. In selection mode it
// holds only the button that leaves it.
Rectangle {
    id: header

    property QtObject appViewModel: null
    property string title
    property string peerId
    // A one-to-one chat: the menu offers the key checks.
    property bool direct: false
    // A group or channel: the info button opens its information screen.
    property bool room: false
    // The title's inputs: a room's member line, the encryption mark
    // (undefined or null: none), the verified seal, the key-check actions and
    // the names of a room's typists.
    property string roomLine
    property var encrypted: undefined
    property bool verified: false
    // The peer's account was deleted: the title says so under the name.
    property bool deleted: false
    property bool canVerify: false
    property var typingName: null
    // Selection mode of the message list.
    property bool selecting: false

    // Made the first time it opens; null until then.
    readonly property Menu menu: made.menu
    readonly property alias titleView: titleView

    signal verifyRequested
    signal safetyCodeRequested
    signal infoRequested
    signal cancelSelectionRequested

    objectName: "chatDetail.header"
    implicitHeight: 48
    color: AppPalette.panelBackground

    PeerAvatar {
        id: avatar
        objectName: "chatDetail.avatar"
        anchors.left: parent.left
        anchors.leftMargin: 16
        anchors.verticalCenter: parent.verticalCenter
        visible: header.peerId !== ""
        kandroId: header.peerId
        initial: header.title.length > 0 ? header.title.charAt(0) : ""
        size: 32
    }

    // Selection mode hides the avatar with the title.
    Binding {
        target: avatar
        property: "visible"
        value: false
        when: header.selecting
    }

    // The avatar opens the chat's information like the title does.
    MouseArea {
        objectName: "chatDetail.avatarButton"
        anchors.fill: avatar
        visible: avatar.visible
        cursorShape: Qt.PointingHandCursor
        onClicked: header.infoRequested()
    }

    // The title button: a click anywhere on the title opens the chat's
    // information; the lock inside it opens its own explanation.
    Item {
        id: titleButton
        objectName: "chatDetail.titleButton"
        anchors.left: avatar.visible ? avatar.right : parent.left
        anchors.right: menuButton.visible ? menuButton.left
                                          : (infoButton.visible ? infoButton.left : parent.right)
        anchors.top: parent.top
        anchors.bottom: parent.bottom
        anchors.leftMargin: 16
        anchors.rightMargin: 16
        visible: !header.selecting
        // A stop of Tab too: Return, Enter or Space open the information as
        // a click does, and a screen reader hears the focus on it.
        activeFocusOnTab: true
        Accessible.role: Accessible.Button
        Accessible.name: header.title
        Keys.onReturnPressed: header.infoRequested()
        Keys.onEnterPressed: header.infoRequested()
        Keys.onSpacePressed: header.infoRequested()

        MouseArea {
            anchors.fill: parent
            cursorShape: Qt.PointingHandCursor
            onClicked: header.infoRequested()
        }
        Rectangle {
            objectName: "chatDetail.titleButton.focusFrame"
            anchors.fill: parent
            anchors.margins: 2
            color: "transparent"
            radius: 4
            border.width: 2
            border.color: AppPalette.blue
            visible: titleButton.activeFocus
        }
        ChatHeaderTitle {
            id: titleView
            anchors.verticalCenter: parent.verticalCenter
            anchors.left: parent.left
            width: Math.min(implicitWidth, parent.width)
            appViewModel: header.appViewModel
            title: header.title
            peer: header.peerId
            isRoom: header.room
            roomLine: header.roomLine
            typingName: header.typingName
            encrypted: header.encrypted
            verified: header.verified
            deleted: header.deleted
            canVerify: header.canVerify
            hasSafetyCode: header.canVerify
            onVerifyRequested: header.verifyRequested()
            onSafetyCodeRequested: header.safetyCodeRequested()
        }
    }

    Button {
        objectName: "chatDetail.selection.cancel"
        anchors.right: parent.right
        anchors.rightMargin: 8
        anchors.verticalCenter: parent.verticalCenter
        visible: header.selecting
        text: qsTr("Cancel")
        onClicked: header.cancelSelectionRequested()
    }

    ToolButton {
        id: menuButton
        objectName: "chatDetail.menuButton"
        anchors.right: parent.right
        anchors.rightMargin: 8
        anchors.verticalCenter: parent.verticalCenter
        visible: header.direct && !header.selecting
        text: "⋯"
        font.pointSize: 15
        Accessible.name: qsTr("Chat Menu")
        onClicked: {
            if (made.menu === null)
                made.menu = chatMenu.createObject(header) as Menu;
            made.menu.popup(menuButton, 0, menuButton.height);
        }
    }

    ToolButton {
        id: infoButton
        objectName: "chatDetail.infoButton"
        anchors.right: parent.right
        anchors.rightMargin: 8
        anchors.verticalCenter: parent.verticalCenter
        visible: header.room && !header.selecting
        // Drawn from the app's symbols: the desktop's fonts often lack "ⓘ".
        contentItem: SymbolImage {
            name: "info.circle"
            color: AppPalette.blue
        }
        Accessible.name: qsTr("Info")
        onClicked: header.infoRequested()
    }

    QtObject {
        id: made
        property Menu menu: null
    }
    Component {
        id: chatMenu
        Menu {
            objectName: "chatDetail.menu"

            MenuItem {
                objectName: "chatDetail.verify"
                text: qsTr("Verify")
                enabled: header.direct
                onTriggered: header.verifyRequested()
            }
            MenuItem {
                objectName: "chatDetail.safetyCode"
                text: qsTr("Safety Code")
                enabled: header.direct
                onTriggered: header.safetyCodeRequested()
            }
        }
    }

    Rectangle {
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        height: 1
        color: AppPalette.gray4
    }
}
