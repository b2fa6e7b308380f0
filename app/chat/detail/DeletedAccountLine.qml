pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import Kandro.Ui

// Stands in for the composer of a chat whose partner's account was deleted.
Label {
    objectName: "chatDetail.accountDeleted"
    width: parent ? parent.width : implicitWidth
    topPadding: 12
    bottomPadding: 12
    horizontalAlignment: Text.AlignHCenter
    wrapMode: Text.Wrap
    color: AppPalette.secondaryText
    font.pointSize: 10
    text: qsTr("This account was deleted")
}
