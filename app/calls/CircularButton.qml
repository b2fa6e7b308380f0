pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Kandro.Account
import Kandro.Calls

// The round button of the call overlays: a symbol above a word, in a circle
// of `circleColor` padded 20 points, with a glow of the same colour. Pressed,
// the circle dims to 0.8 and shrinks to 0.95, easing in and out over 0.2 s.
AbstractButton {
    id: button

    property color circleColor: CallColors.red
    property color iconColor: "white"
    property string symbol
    property real symbolSize: 32

    padding: 20
    scale: pressed ? 0.95 : 1.0
    Behavior on scale {
        NumberAnimation {
            duration: 200
            easing.type: Easing.InOutQuad
        }
    }

    contentItem: ColumnLayout {
        spacing: 8
        SymbolImage {
            Layout.alignment: Qt.AlignHCenter
            name: button.symbol
            color: button.iconColor
            pointSize: button.symbolSize
        }
        Label {
            Layout.alignment: Qt.AlignHCenter
            text: button.text
            color: button.iconColor
            font.pointSize: 12
        }
    }

    background: Item {
        implicitWidth: Math.max(button.contentItem.implicitWidth, button.contentItem.implicitHeight)
                       + 2 * button.padding
        implicitHeight: implicitWidth
        // The glow: the circle's colour spread 12 points around it.
        Rectangle {
            anchors.centerIn: parent
            width: parent.width + 12
            height: width
            radius: width / 2
            color: button.circleColor
            opacity: 0.25
        }
        Rectangle {
            objectName: "circle"
            anchors.fill: parent
            radius: width / 2
            color: button.circleColor
            opacity: button.pressed ? 0.8 : 1.0
            Behavior on opacity {
                NumberAnimation {
                    duration: 200
                    easing.type: Easing.InOutQuad
                }
            }
        }
    }

    implicitWidth: background.implicitWidth
    implicitHeight: background.implicitHeight
}
