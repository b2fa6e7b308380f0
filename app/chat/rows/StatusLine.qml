pragma ComponentBehavior: Bound
import QtQuick
import Kandro.MessageRows
import Kandro.Ui

// The line under a message: the red "Not encrypted" mark when it applies,
// its time, then the delivery mark of an outgoing message. A tap on the
// not-sent mark (or up to 8 points around it) opens the dialog that explains
// the failure.
Row {
    id: statusLine

    // The message went out without end-to-end encryption (a marked wire id).
    property bool notEncrypted: false
    // Shown verbatim: the caller has already made the edited form.
    property string time
    // "" when the message carries no mark (incoming messages).
    property string deliveryMark
    property string sendFailure
    property var resendAction: null
    property var deleteAction: null
    // The not-sent dialog, made at its first opening.
    property NotSentDialog notSentDialog: null
    readonly property bool notSentShown: notSentDialog !== null && notSentDialog.visible

    function openNotSent() {
        if (notSentDialog === null)
            notSentDialog = notSentComponent.createObject(statusLine);
        notSentDialog.open();
    }

    // Before the line shows another message: an open not-sent dialog closes
    // (it would offer that message's ways out).
    function reset() {
        if (notSentDialog !== null)
            notSentDialog.close();
    }

    spacing: 4

    // Made only for the messages that went out in the clear.
    Repeater {
        model: statusLine.notEncrypted ? 1 : 0
        delegate: Row {
            objectName: "message.notEncrypted"
            anchors.verticalCenter: parent ? parent.verticalCenter : undefined
            spacing: 2

            Text {
                anchors.verticalCenter: parent.verticalCenter
                text: "\uD83D\uDD13"
                color: AppPalette.blue
                font.pixelSize: 10
            }
            Text {
                anchors.verticalCenter: parent.verticalCenter
                text: RowTexts.text("Not encrypted")
                textFormat: Text.PlainText
                color: AppPalette.red
                font.pixelSize: 10
            }
        }
    }

    Text {
        objectName: "message.time"
        Accessible.role: Accessible.StaticText
        Accessible.name: text
        Accessible.description: AccessibleIds.of(objectName)
        anchors.verticalCenter: parent.verticalCenter
        text: statusLine.time
        textFormat: Text.PlainText
        color: AppPalette.secondaryText
        font.pixelSize: 10
    }

    DeliveryMark {
        id: markView
        anchors.verticalCenter: parent.verticalCenter
        visible: statusLine.deliveryMark !== ""
        mark: statusLine.deliveryMark

        MouseArea {
            objectName: "message.notSentTarget"
            anchors.fill: parent
            anchors.margins: -8
            enabled: markView.mark === "notSent"
            onClicked: statusLine.openNotSent()
        }
    }

    Component {
        id: notSentComponent
        NotSentDialog {
            reason: statusLine.sendFailure
            resendAction: statusLine.resendAction
            deleteAction: statusLine.deleteAction
        }
    }
}
