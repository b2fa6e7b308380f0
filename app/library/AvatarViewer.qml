pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import Kandro.Ui

// The avatar large in a sheet over the window: the picture on black, fitted,
// with a round close button in the top-right corner. A click anywhere closes
// it. Opened by `open()` when there is a picture (an avatar without one opens
// nothing).
Popup {
    id: viewer

    property var imageData: undefined
    property string backing

    readonly property bool hasData: imageData !== undefined && imageData !== null && imageData.byteLength > 0

    objectName: "avatar.viewer"
    modal: true
    anchors.centerIn: Overlay.overlay
    width: 600
    height: 520
    padding: 0
    background: Rectangle { color: "black" }

    // Opens the sheet when there is something to show.
    function show() {
        if (hasData)
            open();
    }

    contentItem: Item {
        MouseArea {
            anchors.fill: parent
            onClicked: viewer.close()
        }
        AvatarWhole {
            anchors.fill: parent
            imageData: viewer.imageData
            backing: viewer.backing
        }
        Button {
            objectName: "avatar.viewer.close"
            Accessible.name: qsTr("Close")
            anchors.top: parent.top
            anchors.right: parent.right
            anchors.margins: 16
            width: 36
            height: 36
            flat: true
            onClicked: viewer.close()
            background: Rectangle {
                radius: 18
                color: Qt.rgba(1, 1, 1, 0.18)
            }
            contentItem: Label {
                text: "\u2715"
                color: "white"
                font.pixelSize: 15
                font.weight: Font.DemiBold
                horizontalAlignment: Text.AlignHCenter
                verticalAlignment: Text.AlignVCenter
            }
        }
    }
}
