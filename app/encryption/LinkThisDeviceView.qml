import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Kandro.Ui
import Kandro.Encryption
import Kandro.Recovery

// The screen of a new device that waits for a working device to give it the
// account's keys: this device's link code as a QR picture and as text to
// copy, and for a user without another device, the chats restored with the
// recovery phrase or new keys made with the account password. Asks to close (closeRequested) once the state turns
// "ready".
Page {
    id: view

    // Whether the recovery-phrase screen can be reached from here.
    property bool restoreAvailable: true
    // The recovery-phrase screen is shown over the link code.
    property bool restoring: false
    readonly property alias model: linkModel

    signal closeRequested
    signal restoreRequested

    objectName: "link.thisDevice"
    title: qsTr("Link This Device")

    LinkThisDeviceModel {
        id: linkModel
        onDismissRequested: view.closeRequested()
    }

    Component.onCompleted: linkModel.appear()

    ScrollView {
        id: scroll
        anchors.fill: parent
        visible: !view.restoring
        contentWidth: availableWidth
        clip: true

        ColumnLayout {
            width: Math.min(480, scroll.availableWidth - 48)
            x: (scroll.availableWidth - width) / 2
            y: 24
            spacing: 20

            Label {
                Layout.alignment: Qt.AlignHCenter
                text: "🔒"
                font.pointSize: 33
                color: AppPalette.blue
            }

            Label {
                Layout.fillWidth: true
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.WordWrap
                text: qsTr("Your chats are end-to-end encrypted. To read and send messages on this device, scan this code with a device where Kandro already works: Settings, Devices, Scan a Kandro QR Code.")
            }

            Rectangle {
                objectName: "link.qr"
                visible: linkModel.code !== ""
                Layout.alignment: Qt.AlignHCenter
                Layout.preferredWidth: 344
                Layout.preferredHeight: 344
                color: "white"
                radius: 12

                QRCodeView {
                    objectName: "link.qrPicture"
                    anchors.fill: parent
                    anchors.margins: 12
                    text: linkModel.code
                }
            }

            Button {
                objectName: "link.copy"
                visible: linkModel.code !== ""
                Layout.alignment: Qt.AlignHCenter
                text: qsTr("Copy Code")
                onClicked: linkModel.copyCode()
            }

            BusyIndicator {
                objectName: "link.progress"
                visible: linkModel.code === ""
                running: visible
                Layout.alignment: Qt.AlignHCenter
            }

            Label {
                objectName: "link.error"
                visible: linkModel.errorText !== ""
                Layout.fillWidth: true
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.WordWrap
                textFormat: Text.PlainText
                text: linkModel.errorText
                color: AppPalette.red
            }

            Button {
                objectName: "link.restore"
                visible: view.restoreAvailable
                flat: true
                Layout.alignment: Qt.AlignHCenter
                text: qsTr("Get My Chats Back with the Recovery Phrase")
                onClicked: {
                    view.restoring = true;
                    view.restoreRequested();
                }
            }

            Button {
                objectName: "link.reset"
                flat: true
                Layout.alignment: Qt.AlignHCenter
                Layout.bottomMargin: 24
                palette.buttonText: AppPalette.red
                text: qsTr("I Have No Other Device")
                onClicked: resetDialog.open()
            }
        }
    }

    Dialog {
        id: resetDialog
        objectName: "link.resetDialog"
        parent: Overlay.overlay
        anchors.centerIn: parent
        modal: true
        focus: true
        width: Math.min(400, parent ? parent.width - 40 : 400)
        title: qsTr("Make New Keys?")

        // Either way out empties the password.
        onClosed: password.text = ""
        onAboutToShow: password.forceActiveFocus()

        ColumnLayout {
            width: resetDialog.availableWidth
            spacing: 12

            Label {
                Layout.fillWidth: true
                wrapMode: Text.WordWrap
                text: qsTr("Do this only if no device of yours has Kandro working. Messages sent to you before cannot be read with the new keys, and the people you talk to are told that your keys changed.")
            }
            SecretField {
                id: password
                objectName: "link.password"
                Layout.fillWidth: true
                placeholderText: qsTr("Password")
            }
        }

        footer: DialogButtonBox {
            Button {
                objectName: "link.makeNewKeys"
                text: qsTr("Make New Keys")
                palette.buttonText: AppPalette.red
                DialogButtonBox.buttonRole: DialogButtonBox.DestructiveRole
                onClicked: {
                    linkModel.makeNewKeys(password.text);
                    resetDialog.close();
                }
            }
            Button {
                objectName: "link.resetCancel"
                text: qsTr("Cancel")
                DialogButtonBox.buttonRole: DialogButtonBox.RejectRole
                onClicked: resetDialog.close()
            }
        }
    }

    // Restoring with the recovery phrase; "ready" closes the whole screen
    // (the model asks for it), Back returns to the link code.
    ColumnLayout {
        objectName: "link.restoreScreen"
        visible: view.restoring
        anchors.fill: parent
        anchors.margins: 24
        spacing: 12

        Button {
            objectName: "link.restoreBack"
            flat: true
            text: qsTr("Back")
            onClicked: view.restoring = false
        }
        Loader {
            Layout.fillWidth: true
            Layout.maximumWidth: 480
            Layout.alignment: Qt.AlignHCenter
            active: view.restoring
            sourceComponent: RestoreWithPhraseView {
                onDone: view.closeRequested()
            }
        }
        Item {
            Layout.fillHeight: true
        }
    }
}
