import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Kandro.Account
import Kandro.Groups
import Kandro.Ui

// The invitation link sheet: the link with what it lets people do, "Copy
// Link" and "Share Link", and for owners and admins "Replace Link" behind a
// confirmation; a failed replacement shows in red. The opener closes the
// sheet on `dismissed`.
Page {
    id: view

    property var appViewModel: null
    property string roomId: ""
    property string initialLink: ""
    property bool initialKeyed: false
    property bool mayReplace: false
    readonly property alias model: invite

    signal dismissed

    objectName: "groupInvite"
    padding: 0

    GroupInviteModel {
        id: invite
        appViewModel: view.appViewModel
        roomId: view.roomId
        initialLink: view.initialLink
        initialKeyed: view.initialKeyed
    }

    header: ToolBar {
        RowLayout {
            anchors.fill: parent
            anchors.leftMargin: 8
            anchors.rightMargin: 8
            ToolButton {
                objectName: "groupInvite.close"
                Accessible.description: AccessibleIds.of(objectName)
                text: qsTr("Close")
                onClicked: view.dismissed()
            }
            Label {
                Layout.fillWidth: true
                horizontalAlignment: Text.AlignHCenter
                text: qsTr("Invitation Link")
                font.bold: true
            }
            Item {
                Layout.preferredWidth: 48
            }
        }
    }

    ColumnLayout {
        anchors.fill: parent
        anchors.margins: 16
        spacing: 10

        TextEdit {
            objectName: "groupInvite.link"
            Accessible.name: text
            Accessible.description: AccessibleIds.of(objectName)
            Layout.fillWidth: true
            readOnly: true
            selectByMouse: true
            wrapMode: TextEdit.WrapAnywhere
            textFormat: TextEdit.PlainText
            font.family: "monospace"
            color: AppPalette.windowText
            text: invite.link
        }
        Label {
            objectName: "groupInvite.footer"
            Layout.fillWidth: true
            wrapMode: Text.Wrap
            text: invite.footer
            font.pixelSize: 12
            color: AppPalette.secondaryText
        }
        SymbolButton {
            objectName: "groupInvite.copy"
            Layout.fillWidth: true
            symbol: invite.copied ? "checkmark" : "doc.on.doc"
            text: invite.copied ? qsTr("Copied") : qsTr("Copy Link")
            onClicked: invite.copy()
        }
        SymbolButton {
            objectName: "groupInvite.share"
            Layout.fillWidth: true
            visible: invite.canShare
            symbol: "square.and.arrow.up"
            text: qsTr("Share Link")
            onClicked: invite.share()
        }
        Label {
            objectName: "groupInvite.shareFailed"
            Layout.fillWidth: true
            visible: invite.canShare && invite.shareFailed
            wrapMode: Text.Wrap
            text: qsTr("No mail program opened the link. Copy it and paste it where you want to share it.")
            font.pixelSize: 12
            color: AppPalette.secondaryText
        }
        ColumnLayout {
            objectName: "groupInvite.replaceSection"
            visible: view.mayReplace
            Layout.fillWidth: true
            SymbolButton {
                objectName: "groupInvite.replace"
                Layout.fillWidth: true
                enabled: !invite.busy
                symbol: "arrow.triangle.2.circlepath"
                text: qsTr("Replace Link")
                palette.buttonText: "red"
                onClicked: replaceAlert.open()
            }
            Label {
                text: qsTr("The current link stops working.")
                font.pixelSize: 12
                color: AppPalette.secondaryText
            }
        }
        Label {
            objectName: "groupInvite.error"
            Layout.fillWidth: true
            visible: invite.hasError
            text: invite.errorText
            textFormat: Text.PlainText
            color: "red"
            wrapMode: Text.Wrap
        }
        Item {
            Layout.fillHeight: true
        }
    }

    Dialog {
        id: replaceAlert
        objectName: "groupInvite.replaceAlert"
        parent: Overlay.overlay
        anchors.centerIn: parent
        modal: true
        width: 420
        title: qsTr("Replace Link")
        Label {
            width: 340
            wrapMode: Text.Wrap
            text: qsTr("Nobody will be able to join with the current link any more.")
        }
        footer: DialogButtonBox {
            Button {
                text: qsTr("Cancel")
                DialogButtonBox.buttonRole: DialogButtonBox.RejectRole
            }
            Button {
                objectName: "groupInvite.replaceConfirm"
                text: qsTr("Replace")
                DialogButtonBox.buttonRole: DialogButtonBox.DestructiveRole
                onClicked: {
                    replaceAlert.close();
                    invite.replace();
                }
            }
        }
    }
}
