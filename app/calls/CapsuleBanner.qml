pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Kandro.Account

// A one-line notice on a capsule: a symbol and a footnote text in white,
// padded 12 by 6, on `fill` at 0.85.
Item {
    id: banner

    property string text
    property string symbol
    property color fill

    implicitWidth: row.implicitWidth + 24
    implicitHeight: row.implicitHeight + 12

    Rectangle {
        anchors.fill: parent
        radius: height / 2
        color: banner.fill
        opacity: 0.85
    }
    RowLayout {
        id: row
        anchors.centerIn: parent
        spacing: 4
        SymbolImage {
            name: banner.symbol
            color: "white"
            pointSize: 11
        }
        Label {
            objectName: "banner.text"
            text: banner.text
            color: "white"
            font.pointSize: 11
            font.weight: Font.DemiBold
        }
    }
}
