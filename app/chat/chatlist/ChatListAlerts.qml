import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Kandro.ChatList
import Kandro.Ui

// The chat list's confirmations: deleting a chat, leaving or deleting a
// room, and the error of a room operation. Each alert follows the model's
// flags; any way of closing it (a button, Escape) tells the model.
Item {
    id: alerts

    required property ChatListModel model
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
        // Plain buttons: the model decides when the alert closes, so no
        // button closes it on its own before the model has seen the choice.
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
        title: alerts.model.deleteAlertTitle
        message: alerts.model.deleteAlertMessage
        confirmText: qsTr("Delete")
        shown: alerts.model.deleteAlertShown
        onConfirmed: alerts.model.confirmDelete()
        onDismissed: alerts.model.dismissDeleteAlert()
    }

    Alert {
        id: closeAlert
        objectName: "chat.list.closeAlert"
        title: alerts.model.closeAlertTitle
        message: alerts.model.closeAlertMessage
        confirmText: alerts.model.closeAlertConfirm
        shown: alerts.model.closeAlertShown
        onConfirmed: alerts.model.confirmClose()
        onDismissed: alerts.model.dismissCloseAlert()
    }

    Alert {
        id: errorAlert
        objectName: "chat.list.errorAlert"
        title: alerts.model.roomError
        shown: alerts.model.roomErrorShown
        onConfirmed: alerts.model.dismissRoomError()
        onDismissed: alerts.model.dismissRoomError()
    }
}
