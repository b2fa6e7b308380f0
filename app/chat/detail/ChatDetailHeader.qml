import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Kandro.Root
import Kandro.Ui
import Kandro.Library

// The bar above the message list with the chat's avatar and title, and for a
// one-to-one chat a menu with the key checks. The toolbar's buttons (calls,
// search, settings) come with their own screens.
Rectangle {
    id: header

    property string title
    property string peerId
    // A one-to-one chat: the menu offers the key checks.
    property bool direct: false
    // A group or channel: the info button opens its information screen.
    property bool room: false

    readonly property alias menu: chatMenu

    signal verifyRequested
    signal safetyCodeRequested
    signal infoRequested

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

    Label {
        objectName: "chatDetail.title"
        anchors.left: avatar.visible ? avatar.right : parent.left
        anchors.right: menuButton.visible ? menuButton.left
                                          : (infoButton.visible ? infoButton.left : parent.right)
        anchors.verticalCenter: parent.verticalCenter
        anchors.leftMargin: 16
        anchors.rightMargin: 16
        text: header.title
        elide: Text.ElideRight
        font.bold: true
        font.pointSize: 13
    }

    ToolButton {
        id: menuButton
        objectName: "chatDetail.menuButton"
        anchors.right: parent.right
        anchors.rightMargin: 8
        anchors.verticalCenter: parent.verticalCenter
        visible: header.direct
        text: "⋯"
        font.pointSize: 15
        Accessible.name: qsTr("Chat Menu")
        onClicked: chatMenu.popup(menuButton, 0, menuButton.height)
    }

    ToolButton {
        id: infoButton
        objectName: "chatDetail.infoButton"
        anchors.right: parent.right
        anchors.rightMargin: 8
        anchors.verticalCenter: parent.verticalCenter
        visible: header.room
        text: "ⓘ"
        font.pointSize: 15
        Accessible.name: qsTr("Info")
        onClicked: header.infoRequested()
    }

    Menu {
        id: chatMenu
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

    Rectangle {
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        height: 1
        color: AppPalette.gray4
    }
}
