import QtQuick
import QtQuick.Controls
import Kandro.Root

// A round avatar that shows the first character of a name on the blue tint.
Item {
    id: avatar

    property string initial
    property real size: 44

    implicitWidth: size
    implicitHeight: size

    Rectangle {
        anchors.fill: parent
        radius: width / 2
        color: AppPalette.blue
        opacity: 0.2
    }
    Label {
        anchors.centerIn: parent
        text: avatar.initial
        color: AppPalette.blue
        font.bold: true
        font.pointSize: 14
    }
}
