pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Kandro.Account
import Kandro.Ui

// A titled card: an optional symbol, the title (shown as given), then the
// content, padded 16 on a rounded grey background.
Rectangle {
    id: card

    property string title
    property string icon
    default property alias content: body.data

    radius: 12
    color: AppPalette.gray6
    implicitHeight: column.implicitHeight + 32
    implicitWidth: column.implicitWidth + 32

    ColumnLayout {
        id: column
        anchors.fill: parent
        anchors.margins: 16
        spacing: 12

        RowLayout {
            spacing: 8
            SymbolImage {
                visible: card.icon.length > 0
                name: card.icon
                pointSize: 15
                color: AppPalette.dark ? "white" : "black"
            }
            Label {
                text: card.title
                font.bold: true
                font.pointSize: 12
            }
        }
        ColumnLayout {
            id: body
            Layout.fillWidth: true
            spacing: 12
        }
    }
}
