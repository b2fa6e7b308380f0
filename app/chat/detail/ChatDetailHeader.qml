import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Kandro.Root
import Kandro.Ui

// The bar above the message list with the chat's title. The toolbar's
// buttons (calls, search, settings) come with their own screens.
Rectangle {
    id: header

    property string title

    objectName: "chatDetail.header"
    implicitHeight: 48
    color: AppPalette.panelBackground

    Label {
        objectName: "chatDetail.title"
        anchors.left: parent.left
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
