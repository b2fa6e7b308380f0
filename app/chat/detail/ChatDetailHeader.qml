import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Kandro.Root
import Kandro.Ui
import Kandro.Library

// The bar above the message list with the chat's avatar and title. The toolbar's
// buttons (calls, search, settings) come with their own screens.
Rectangle {
    id: header

    property string title
    property string peerId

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
        anchors.right: parent.right
        anchors.verticalCenter: parent.verticalCenter
        anchors.leftMargin: 16
        anchors.rightMargin: 16
        text: header.title
        elide: Text.ElideRight
        font.bold: true
        font.pointSize: 13
    }

    Rectangle {
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        height: 1
        color: AppPalette.gray4
    }
}
