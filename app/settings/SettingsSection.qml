pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Kandro.Ui

// A grouped block of a settings page: an optional header above a rounded
// card that holds the rows, and an optional footer below it.
ColumnLayout {
    id: section

    property string header
    property string footer
    default property alias rows: card.data

    spacing: 4

    Label {
        visible: section.header !== ""
        Layout.leftMargin: 12
        text: section.header.toUpperCase()
        color: AppPalette.secondaryText
        font.pointSize: 8
    }
    Rectangle {
        Layout.fillWidth: true
        implicitHeight: card.implicitHeight
        radius: 10
        color: AppPalette.dark ? AppPalette.gray5 : "white"
        ColumnLayout {
            id: card
            anchors.left: parent.left
            anchors.right: parent.right
            spacing: 0
        }
    }
    Label {
        objectName: "settings.section.footer"
        visible: section.footer !== ""
        Layout.fillWidth: true
        Layout.leftMargin: 12
        Layout.bottomMargin: 10
        text: section.footer
        color: AppPalette.secondaryText
        font.pointSize: 9
        wrapMode: Text.WordWrap
    }
}
