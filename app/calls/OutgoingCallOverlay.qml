import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Kandro.Account
import Kandro.Calls
import Kandro.Ui

// The call being placed: "Calling…", the peer's name, voice or video, and
// Cancel. While the service holds the invite back because the call would not
// be end-to-end encrypted, the consent question asks to call anyway or to
// cancel; only its two answers take it away.
Item {
    id: overlay

    required property CallViewModel callVM
    readonly property string peerId: callVM ? callVM.peerId : ""
    readonly property string roomId: callVM ? callVM.roomID : ""
    readonly property string peerName: {
        void (callVM && callVM.state);
        return texts.peerName(peerId);
    }
    readonly property string consentReason: callVM ? callVM.clearCallReason : ""

    // Closes the presentation showing the overlay; called after the call
    // model was told, so it is held before the model's change can take the
    // overlay away.
    property var dismissHandler: null

    function finish(action) {
        const dismiss = dismissHandler;
        action();
        if (dismiss)
            dismiss();
    }

    objectName: "call.outgoing.overlay"

    CallTexts {
        id: texts
    }

    CallBackdrop {
        anchors.fill: parent
    }

    ColumnLayout {
        anchors.fill: parent
        anchors.topMargin: 60
        anchors.bottomMargin: 24
        spacing: 40

        CallBadge {
            Layout.alignment: Qt.AlignHCenter
        }

        ColumnLayout {
            Layout.alignment: Qt.AlignHCenter
            spacing: 8
            Label {
                objectName: "call.outgoing.title"
                Layout.alignment: Qt.AlignHCenter
                text: qsTr("Calling\u2026")
                color: "white"
                font.pointSize: 20
                font.weight: Font.DemiBold
            }
            Label {
                objectName: "call.outgoing.name"
                Layout.alignment: Qt.AlignHCenter
                text: overlay.peerName
                textFormat: Text.PlainText
                color: CallColors.gray
                opacity: 0.9
                font.pointSize: 17
                font.weight: Font.Medium
            }
            Label {
                objectName: "call.outgoing.kind"
                Layout.alignment: Qt.AlignHCenter
                text: overlay.callVM && overlay.callVM.callKind === "video" ? qsTr("Video call")
                                                                             : qsTr("Voice call")
                color: CallColors.gray
                font.pointSize: 12
            }
        }

        CircularButton {
            objectName: "call.outgoing.cancel"
            Layout.alignment: Qt.AlignHCenter
            circleColor: CallColors.red
            symbol: "phone.down.fill"
            text: qsTr("Cancel")
            onClicked: overlay.finish(() => overlay.callVM.cancelOutgoing())
        }

        Label {
            objectName: "call.outgoing.room"
            Layout.alignment: Qt.AlignHCenter
            visible: overlay.roomId !== ""
            text: qsTr("Room: %1").arg(overlay.roomId)
            textFormat: Text.PlainText
            color: CallColors.gray
            opacity: 0.3
            font.pointSize: 9
        }

        Item {
            Layout.fillHeight: true
        }
    }

    // Shown exactly while a reason is published: closing it by other means
    // (Escape, a click outside) is not an answer.
    Dialog {
        id: consent
        objectName: "call.outgoing.consent"
        parent: Overlay.overlay
        anchors.centerIn: parent
        modal: true
        closePolicy: Popup.NoAutoClose
        visible: overlay.consentReason !== ""
        title: qsTr("Call without encryption")
        header: AlertTitle {
            dialog: consent
        }
        width: Math.min(340, overlay.width - 32)

        Label {
            objectName: "call.outgoing.consentText"
            width: consent.availableWidth
            wrapMode: Text.WordWrap
            text: texts.consentText(overlay.consentReason)
        }

        footer: DialogButtonBox {
            Button {
                objectName: "call.outgoing.callAnyway"
                text: qsTr("Call anyway")
                palette.buttonText: CallColors.red
                onClicked: overlay.callVM.confirmClearCall()
            }
            Button {
                objectName: "call.outgoing.consentCancel"
                text: qsTr("Cancel")
                onClicked: overlay.finish(() => overlay.callVM.cancelOutgoing())
            }
        }
    }
}
