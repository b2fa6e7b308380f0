pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Kandro.Ui

// One section of the profile form: an optional header, its rows on a
// rounded card, and an optional footer.
ColumnLayout {
    id: section

    property string header
    property string footer
    default property alias rows: card.data

    spacing: 4

    Label {
        Layout.leftMargin: 12
        visible: section.header !== ""
        text: section.header.toUpperCase()
        color: AppPalette.secondaryText
        font.pointSize: 8
    }
    Rectangle {
        Layout.fillWidth: true
        implicitHeight: card.implicitHeight + 16
        radius: 10
        color: AppPalette.dark ? AppPalette.gray5 : "white"
        ColumnLayout {
            id: card
            anchors.fill: parent
            anchors.margins: 8
            spacing: 6
        }
    }
    Label {
        Layout.fillWidth: true
        Layout.leftMargin: 12
        Layout.rightMargin: 12
        visible: section.footer !== ""
        text: section.footer
        wrapMode: Text.WordWrap
        color: AppPalette.secondaryText
        font.pointSize: 8
    }
}
