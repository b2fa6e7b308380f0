import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Kandro.Account
import Kandro.ChatList
import Kandro.Ui

// The open chat's two-line title: the encryption mark, the verified seal and
// the name, and below them one status line. Clicking the mark explains the
// encryption and offers the verification and the safety code.
ColumnLayout {
    id: header

    property var appViewModel: null
    property string title
    property string peer
    property bool isRoom: false
    property string roomLine
    property string typingText
    // Who types in the room: the app state's store unless another is given;
    // typingName(id) names each typist.
    property var typing: null
    property var typingName: null
    property bool deleted: false
    // undefined or null: no mark; true or false: encrypted or not.
    property var encrypted: undefined
    property bool verified: false
    property bool canVerify: false
    property bool hasSafetyCode: false
    readonly property alias explanationAlert: explanation

    signal verifyRequested
    signal safetyCodeRequested

    objectName: "chatDetail.title"
    spacing: 0

    ChatHeaderTitleModel {
        id: state
        appViewModel: header.appViewModel
        title: header.title
        peer: header.peer
        isRoom: header.isRoom
        roomLine: header.roomLine
        typingText: header.typingText
        typing: header.typing
        typingName: header.typingName
        deleted: header.deleted
        encrypted: header.encrypted === undefined ? null : header.encrypted
        verified: header.verified
        canVerify: header.canVerify
        hasSafetyCode: header.hasSafetyCode
    }

    RowLayout {
        Layout.alignment: Qt.AlignHCenter
        spacing: 4

        // A small drawn padlock: closed when encrypted, open when not.
        Item {
            id: lock
            objectName: state.lockName
            visible: state.lockShown
            // A screen reader reads the state as the alert explains it.
            Accessible.role: Accessible.Button
            Accessible.name: state.explanation
            Accessible.description: AccessibleIds.of(objectName)
            Accessible.onPressAction: explanation.open()
            implicitWidth: 9
            implicitHeight: 12
            Rectangle {
                x: 1.5
                y: state.lockClosed ? 0 : -2
                width: 6
                height: 7
                radius: 3
                color: "transparent"
                border.color: AppPalette.blue
                border.width: 1.5
            }
            Rectangle {
                y: 5
                width: parent.width
                height: 7
                radius: 1
                color: AppPalette.blue
            }
            // The click area reaches 6 points beyond the mark on every side
            // without changing the row's layout.
            MouseArea {
                objectName: "chatDetail.lockArea"
                anchors.fill: parent
                anchors.margins: -6
                onClicked: explanation.open()
            }
        }
        Label {
            objectName: "chatDetail.verified"
            Accessible.name: qsTr("Verified")
            Accessible.description: AccessibleIds.of(objectName)
            visible: state.sealShown
            text: "\u2714"
            color: "green"
            font.pointSize: 8
        }
        Label {
            objectName: "chatDetail.titleText"
            Accessible.description: AccessibleIds.of(objectName)
            text: header.title
            textFormat: Text.PlainText
            font.bold: true
            elide: Text.ElideRight
        }
    }

    Label {
        objectName: state.statusName
        Accessible.description: AccessibleIds.of(objectName)
        Layout.alignment: Qt.AlignHCenter
        visible: state.hasStatus
        text: state.statusText
        textFormat: Text.PlainText
        color: state.statusActive ? AppPalette.blue : AppPalette.secondaryText
        font.pointSize: 8
    }

    Dialog {
        id: explanation
        objectName: "chatDetail.encryptionAlert"
        parent: Overlay.overlay
        anchors.centerIn: parent
        width: Math.min(360, parent ? parent.width - 40 : 360)
        modal: true
        title: qsTr("Encryption")

        Label {
            objectName: "chatDetail.encryptionAlert.message"
            width: parent.width
            text: state.explanation
            wrapMode: Text.WordWrap
        }
        footer: DialogButtonBox {
            Button {
                objectName: "chatDetail.verify"
                visible: state.verifyOffered
                text: qsTr("Verify")
                onClicked: {
                    explanation.close();
                    header.verifyRequested();
                }
            }
            Button {
                objectName: "chatDetail.safetyCode"
                visible: state.safetyCodeOffered
                text: qsTr("Safety Code")
                onClicked: {
                    explanation.close();
                    header.safetyCodeRequested();
                }
            }
            Button {
                objectName: "chatDetail.encryptionAlert.ok"
                text: qsTr("OK")
                onClicked: explanation.close()
            }
        }
    }
}
