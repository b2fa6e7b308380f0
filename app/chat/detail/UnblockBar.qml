pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import Kandro.Ui

// Stands in for the composer while the chat's peer is blocked: one button
// across the width that unblocks at once. The composer comes back when the
// block list lets the peer go.
Item {
    id: bar

    signal unblockRequested

    width: parent ? parent.width : implicitWidth
    implicitWidth: button.implicitWidth
    implicitHeight: button.implicitHeight + 24

    Button {
        id: button
        objectName: "chatDetail.unblock"
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.leftMargin: 12
        anchors.rightMargin: 12
        anchors.verticalCenter: parent.verticalCenter
        flat: true
        text: qsTr("Unblock")
        palette.buttonText: AppPalette.blue
        onClicked: bar.unblockRequested()
    }
}
