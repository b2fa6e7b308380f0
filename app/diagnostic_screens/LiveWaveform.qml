pragma ComponentBehavior: Bound
import QtQuick

// Recent input levels (0 to 1) as thin red bars, newest at the trailing edge.
Item {
    id: waveform

    property var levels: []

    objectName: "recording.liveWaveform"
    implicitHeight: 26
    clip: true

    Row {
        anchors.right: parent.right
        anchors.verticalCenter: parent.verticalCenter
        spacing: 2
        Repeater {
            model: waveform.levels
            Rectangle {
                required property real modelData
                width: 3
                radius: 1.5
                height: Math.max(2, modelData * waveform.height)
                anchors.verticalCenter: parent ? parent.verticalCenter : undefined
                color: "#FF3B30"
                Behavior on height {
                    NumberAnimation { duration: 80 }
                }
            }
        }
    }
}
