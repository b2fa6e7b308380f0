import QtQuick
import QtQuick.Controls
import Kandro.Root
import Kandro.Ui

// A round avatar that shows the first character of a name on a light circle
// of its tint (blue unless given).
Item {
    id: avatar

    property string initial
    property real size: 44
    property color tint: AppPalette.blue

    implicitWidth: size
    implicitHeight: size

    Rectangle {
        anchors.fill: parent
        radius: width / 2
        color: avatar.tint
        opacity: 0.2
    }
    Label {
        anchors.centerIn: parent
        text: avatar.initial
        color: avatar.tint
        font.bold: true
        font.pointSize: 14
    }
}
