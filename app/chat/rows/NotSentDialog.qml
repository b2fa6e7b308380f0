import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Kandro.MessageRows
import Kandro.Ui

// The confirmation shown from the not-sent mark: why the message failed, and
// the way to send it again or delete it. Resend and Delete appear only when
// the host handles them; Cancel is always there. Every way out closes it.
Dialog {
    id: dialog

    property string reason
    property var resendAction: null
    property var deleteAction: null

    objectName: "message.notSentDialog"
    parent: Overlay.overlay
    anchors.centerIn: parent
    modal: true
    title: RowTexts.text("Not Sent")
    width: Math.min(360, parent ? parent.width - 32 : 360)

    contentItem: Label {
        objectName: "message.notSentText"
        text: RowTexts.notSentText(dialog.reason)
        wrapMode: Text.Wrap
    }

    footer: RowLayout {
        spacing: 8

        Item {
            Layout.fillWidth: true
        }
        Button {
            objectName: "message.resend"
            visible: dialog.resendAction !== null
            text: RowTexts.text("Resend")
            onClicked: {
                dialog.close();
                dialog.resendAction();
            }
        }
        Button {
            objectName: "message.delete"
            visible: dialog.deleteAction !== null
            text: RowTexts.text("Delete")
            palette.buttonText: AppPalette.red
            onClicked: {
                dialog.close();
                dialog.deleteAction();
            }
        }
        Button {
            objectName: "message.cancel"
            Layout.rightMargin: 12
            Layout.bottomMargin: 12
            text: RowTexts.text("Cancel")
            onClicked: dialog.close()
        }
    }
}
