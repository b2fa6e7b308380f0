import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Kandro.Ui
import Kandro.Encryption

// The screen of a working device that takes a new device's link code and,
// once the user agrees, gives the account's keys to it. A pasted
// confirmation link goes to confirmationLink() and the screen closes. The
// attempts stop when the screen goes.
Page {
    id: view

    readonly property alias model: linkModel

    signal closeRequested
    signal confirmationLink(string link)

    objectName: "link.anotherDevice"
    title: qsTr("Link a Device")

    LinkAnotherDeviceModel {
        id: linkModel
        onDismissRequested: view.closeRequested()
        onConfirmationLink: link => view.confirmationLink(link)
        onAskingChanged: if (asking)
            giveDialog.open()
        else
            giveDialog.close()
    }

    Component.onDestruction: linkModel.stop()

    ColumnLayout {
        anchors.fill: parent
        anchors.topMargin: 24
        spacing: 16

        Label {
            Layout.fillWidth: true
            Layout.leftMargin: 24
            Layout.rightMargin: 24
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.WordWrap
            text: qsTr("Open Kandro on the new device and paste the code it shows here.")
        }

        TextField {
            id: pasted
            objectName: "link.pasted"
            Layout.alignment: Qt.AlignHCenter
            Layout.fillWidth: true
            Layout.maximumWidth: 420
            Layout.leftMargin: 24
            Layout.rightMargin: 24
            placeholderText: qsTr("Paste the code from the new device")
            Accessible.name: placeholderText
            Accessible.description: AccessibleIds.of(objectName)
        }

        Button {
            objectName: "link.link"
            Layout.alignment: Qt.AlignHCenter
            text: qsTr("Link")
            enabled: pasted.text !== ""
            onClicked: linkModel.link(pasted.text)
        }

        BusyIndicator {
            objectName: "link.accepting"
            visible: linkModel.accepting
            running: visible
            Layout.alignment: Qt.AlignHCenter
        }

        Label {
            objectName: "link.noAnswer"
            visible: !linkModel.accepting && linkModel.noAnswer
            Layout.fillWidth: true
            Layout.leftMargin: 24
            Layout.rightMargin: 24
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.WordWrap
            text: qsTr("The new device did not answer. Keep its code on the screen and scan again.")
            color: AppPalette.red
        }

        Label {
            objectName: "link.notACode"
            visible: !linkModel.accepting && !linkModel.noAnswer && linkModel.result === false
            Layout.fillWidth: true
            Layout.leftMargin: 24
            Layout.rightMargin: 24
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.WordWrap
            text: qsTr("This is not a code of a new Kandro device.")
            color: AppPalette.red
        }

        Item {
            Layout.fillHeight: true
        }
    }

    // Nothing leaves this device before the user agrees.
    Dialog {
        id: giveDialog
        objectName: "link.giveKeys"
        parent: Overlay.overlay
        anchors.centerIn: parent
        modal: true
        focus: true
        width: Math.min(400, parent ? parent.width - 40 : 400)
        title: qsTr("Give this account's keys to the new device?")
        onClosed: linkModel.keepKeys()

        Label {
            width: giveDialog.availableWidth
            wrapMode: Text.WordWrap
            text: qsTr("The new device will read and send your encrypted messages. Link only a device of your own.")
        }

        footer: DialogButtonBox {
            Button {
                objectName: "link.give"
                text: qsTr("Give Keys")
                DialogButtonBox.buttonRole: DialogButtonBox.AcceptRole
                onClicked: linkModel.giveKeys()
            }
            Button {
                objectName: "link.keep"
                text: qsTr("Cancel")
                DialogButtonBox.buttonRole: DialogButtonBox.RejectRole
                onClicked: linkModel.keepKeys()
            }
        }
    }

    Dialog {
        id: linkedAlert
        objectName: "link.linked"
        parent: Overlay.overlay
        anchors.centerIn: parent
        modal: true
        focus: true
        visible: linkModel.result === true
        width: Math.min(400, parent ? parent.width - 40 : 400)
        title: qsTr("Device Linked")
        // However it goes away, the screen closes.
        onClosed: view.closeRequested()

        Label {
            width: linkedAlert.availableWidth
            wrapMode: Text.WordWrap
            text: qsTr("The new device can now read and send encrypted messages.")
        }

        footer: DialogButtonBox {
            Button {
                objectName: "link.ok"
                text: qsTr("OK")
                DialogButtonBox.buttonRole: DialogButtonBox.AcceptRole
                onClicked: linkedAlert.close()
            }
        }
    }
}
