import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Kandro.ChatList
import Kandro.Ui

// The chat list's confirmations: deleting a chat, leaving or deleting a
// room, and the error of a room operation. Each alert follows the flags of
// the list's delete and leave flow; any way of closing it (a button, Escape)
// tells the flow.
Item {
    id: alerts

    required property ChatDeletion deletion
    property alias deleteAlert: deleteAlert
    property alias closeAlert: closeAlert
    property alias errorAlert: errorAlert

    component Alert: Dialog {
        id: alert
        property string message
        property string confirmText
        property bool shown
        signal confirmed
        signal dismissed

        parent: Overlay.overlay
        anchors.centerIn: parent
        width: Math.min(360, parent ? parent.width - 40 : 360)
        modal: true
        closePolicy: Popup.CloseOnEscape
        onShownChanged: shown ? open() : close()
        Component.onCompleted: if (shown) open()
        onClosed: if (shown) dismissed()

        Label {
            objectName: alert.objectName + ".message"
            width: parent.width
            visible: text !== ""
            text: alert.message
            wrapMode: Text.WordWrap
        }
        // Plain buttons: the flow decides when the alert closes, so no
        // button closes it on its own before the flow has seen the choice.
        footer: Pane {
            background: Item {}
            RowLayout {
                anchors.right: parent.right
                spacing: 8
                Button {
                    objectName: alert.objectName + ".cancel"
                    text: qsTr("Cancel")
                    visible: alert.confirmText !== ""
                    onClicked: alert.dismissed()
                }
                Button {
                    objectName: alert.objectName + ".confirm"
                    text: alert.confirmText !== "" ? alert.confirmText : qsTr("OK")
                    palette.buttonText: alert.confirmText !== "" ? AppPalette.red : AppPalette.blue
                    onClicked: alert.confirmed()
                }
            }
        }
    }

    Alert {
        id: deleteAlert
        objectName: "chat.list.deleteAlert"
        title: alerts.deletion.deleteAlertTitle
        message: alerts.deletion.deleteAlertMessage
        confirmText: qsTr("Delete")
        shown: alerts.deletion.deleteAlertShown
        onConfirmed: alerts.deletion.confirmDelete()
        onDismissed: alerts.deletion.dismissDeleteAlert()
    }

    Alert {
        id: closeAlert
        objectName: "chat.list.closeAlert"
        title: alerts.deletion.closeAlertTitle
        message: alerts.deletion.closeAlertMessage
        confirmText: alerts.deletion.closeAlertConfirm
        shown: alerts.deletion.closeAlertShown
        onConfirmed: alerts.deletion.confirmClose()
        onDismissed: alerts.deletion.dismissCloseAlert()
    }

    Alert {
        id: errorAlert
        objectName: "chat.list.errorAlert"
        title: alerts.deletion.roomError
        shown: alerts.deletion.roomErrorShown
        onConfirmed: alerts.deletion.dismissRoomError()
        onDismissed: alerts.deletion.dismissRoomError()
    }
}
