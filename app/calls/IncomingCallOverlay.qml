pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Kandro.Account
import Kandro.Calls
import Kandro.Library

// The ringing call over the main window: the caller's avatar and name, voice
// or video, the unencrypted-call warning, the call's id and room, and
// Decline and Accept. It holds no state: the root window takes it away when
// the call stops ringing.
Item {
    id: overlay

    property CallViewModel callVM: null
    // The app's profile store for the avatar; the app's own when null.
    property QtObject profiles: null

    readonly property string peerId: callVM ? callVM.peerId : ""
    readonly property string callId: callVM ? callVM.callID : ""
    readonly property string roomId: callVM ? callVM.roomID : ""
    readonly property string peerName: {
        // Re-read with every published change of the call.
        void (callVM && callVM.state);
        return texts.peerName(peerId);
    }

    objectName: "call.incoming.overlay"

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

        PeerAvatar {
            objectName: "call.incoming.avatar"
            Layout.alignment: Qt.AlignHCenter
            kandroId: overlay.peerId
            initial: texts.initial(overlay.peerName)
            tint: CallColors.blue
            tintOpacity: 0.3
            explicit: true
            photo: texts.peerPhoto(overlay.peerId)
            size: 120
            font: Qt.font({ bold: true, pixelSize: 48 })
            store: overlay.profiles
        }

        ColumnLayout {
            Layout.alignment: Qt.AlignHCenter
            spacing: 8
            Label {
                objectName: "call.incoming.name"
                Layout.alignment: Qt.AlignHCenter
                text: overlay.peerName
                textFormat: Text.PlainText
                color: "white"
                font.pointSize: 22
                font.weight: Font.DemiBold
            }
            Label {
                objectName: "call.incoming.kind"
                Layout.alignment: Qt.AlignHCenter
                text: overlay.callVM && overlay.callVM.callKind === "video" ? qsTr("Video call")
                                                                             : qsTr("Voice call")
                color: CallColors.gray
                font.pointSize: 12
            }
            CapsuleBanner {
                objectName: "call.incoming.clearBanner"
                Layout.alignment: Qt.AlignHCenter
                visible: !!overlay.callVM && overlay.callVM.clearIncomingCallID !== ""
                         && overlay.callVM.clearIncomingCallID === overlay.callId
                text: qsTr("This call is not encrypted")
                symbol: "lock.open.fill"
                fill: CallColors.orange
            }
            Label {
                objectName: "call.incoming.callId"
                Layout.alignment: Qt.AlignHCenter
                visible: overlay.callId !== ""
                text: qsTr("Call ID: %1").arg(overlay.callId)
                textFormat: Text.PlainText
                color: CallColors.gray
                opacity: 0.5
                font.pointSize: 9
            }
        }

        Item {
            Layout.fillHeight: true
        }

        RowLayout {
            Layout.alignment: Qt.AlignHCenter
            spacing: 48
            CircularButton {
                objectName: "call.incoming.decline"
                circleColor: CallColors.red
                symbol: "phone.down"
                text: qsTr("Decline")
                onClicked: overlay.callVM.decline()
            }
            CircularButton {
                objectName: "call.incoming.accept"
                circleColor: CallColors.green
                symbol: "phone"
                text: qsTr("Accept")
                onClicked: overlay.callVM.performAnswer()
            }
        }

        Label {
            objectName: "call.incoming.room"
            Layout.alignment: Qt.AlignHCenter
            visible: overlay.roomId !== ""
            text: qsTr("Room: %1").arg(overlay.roomId)
            textFormat: Text.PlainText
            color: CallColors.gray
            opacity: 0.3
            font.pointSize: 9
        }
    }
}
