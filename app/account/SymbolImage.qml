pragma ComponentBehavior: Bound
import QtQuick
import Kandro.Account

// A small icon named after the symbol names the screens use ("eye",
// "eye.slash", "person.2", "bubble.right", "phone", ...), drawn from the SVG
// files shipped with the app in one colour. A name without a file draws
// nothing.
Item {
    id: symbol

    property string name
    property color color: "#3c3c43"
    property real pointSize: 15
    readonly property bool known: icon.known

    implicitWidth: pointSize * 1.5
    implicitHeight: pointSize * 1.3

    SymbolIcon {
        id: icon
        anchors.centerIn: parent
        width: Math.min(parent.width, parent.height * 1.15)
        height: width
        name: symbol.name
        color: symbol.color
    }
}
