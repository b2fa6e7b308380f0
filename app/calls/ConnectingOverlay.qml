pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Kandro.Calls

// The answered call whose media are being set up: "Connecting…", the peer's
// name and Cancel, which hangs the call up.
Item {
    id: overlay

    required property CallViewModel callVM
    readonly property string peerName: {
        void (callVM && callVM.state);
        return texts.peerName(callVM ? callVM.peerId : "");
    }

    // Closes the presentation showing the overlay (see OutgoingCallOverlay).
    property var dismissHandler: null

    objectName: "call.connecting.overlay"

    CallTexts {
        id: texts
    }

    CallBackdrop {
        anchors.fill: parent
    }

    ColumnLayout {
        anchors.fill: parent
        anchors.topMargin: 60
        anchors.bottomMargin: 40
        spacing: 32

        CallBadge {
            Layout.alignment: Qt.AlignHCenter
            ringed: true
        }
        ColumnLayout {
            Layout.alignment: Qt.AlignHCenter
            spacing: 8
            Label {
                objectName: "call.connecting.title"
                Layout.alignment: Qt.AlignHCenter
                text: qsTr("Connecting\u2026")
                color: "white"
                font.pointSize: 20
                font.weight: Font.DemiBold
            }
            Label {
                objectName: "call.connecting.name"
                Layout.alignment: Qt.AlignHCenter
                text: overlay.peerName
                textFormat: Text.PlainText
                color: CallColors.gray
                opacity: 0.9
                font.pointSize: 17
            }
        }
        Item {
            Layout.fillHeight: true
        }
        CircularButton {
            objectName: "call.connecting.cancel"
            Layout.alignment: Qt.AlignHCenter
            circleColor: CallColors.red
            symbol: "phone.down.fill"
            text: qsTr("Cancel")
            onClicked: {
                const dismiss = overlay.dismissHandler;
                overlay.callVM.hangUp();
                if (dismiss)
                    dismiss();
            }
        }
    }
}
