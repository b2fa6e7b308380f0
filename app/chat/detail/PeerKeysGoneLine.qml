pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import Kandro.Ui

// Stands in for the composer when the peer's encryption keys are gone: an
// encrypted message to them could not be read, so none is written.
Label {
    // The chat's title.
    property string name

    objectName: "chatDetail.peerKeysGone"
    width: parent ? parent.width : implicitWidth
    topPadding: 12
    bottomPadding: 12
    leftPadding: 12
    rightPadding: 12
    horizontalAlignment: Text.AlignHCenter
    wrapMode: Text.Wrap
    color: AppPalette.secondaryText
    font.pointSize: 10
    text: qsTr("%1 has no encryption keys any more. Messages can be sent again once they sign in.").arg(name)
}
