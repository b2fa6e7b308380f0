pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Kandro.Account
import Kandro.Ui

// A button of the card's tiles row: the symbol above its caption, blue while
// enabled, grey and inert while not.
AbstractButton {
    id: tile

    property string systemImage
    property string title

    Layout.fillWidth: true
    Layout.preferredWidth: 1
    implicitHeight: 56
    hoverEnabled: true

    background: Rectangle {
        radius: 10
        color: AppPalette.gray6
        opacity: tile.down ? 0.7 : 1
    }
    contentItem: ColumnLayout {
        spacing: 4
        SymbolImage {
            Layout.alignment: Qt.AlignHCenter
            name: tile.systemImage
            color: tile.enabled ? AppPalette.blue : AppPalette.secondaryText
            pointSize: 16
        }
        Label {
            Layout.alignment: Qt.AlignHCenter
            text: tile.title
            color: tile.enabled ? AppPalette.blue : AppPalette.secondaryText
            font.pointSize: Qt.application.font.pointSize - 2
        }
    }
}
