import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Kandro.Account

// The sheet in which the signed-in user asks for a new password and a new
// recovery phrase by proving the current phrase. The service mails a link;
// opening it on this device shows the new credentials. A user without the
// phrase is handed to recovery by e-mail.
Dialog {
    id: sheet

    // The credential changes: isChangingPassword, changePasswordError,
    // changePasswordSucceeded and changePassword().
    property QtObject vm: null
    property bool shown: false
    signal dismissed

    readonly property bool sending: vm ? vm.isChangingPassword : false
    readonly property bool sent: vm ? vm.changePasswordSucceeded : false

    parent: Overlay.overlay
    anchors.centerIn: parent
    modal: true
    width: Math.min(460, parent ? parent.width - 40 : 460)
    padding: 20
    onShownChanged: shown ? open() : close()
    onAboutToShow: phraseField.text = ""
    onClosed: {
        phraseField.text = "";
        dismissed();
    }
    // Once the request went out the phrase is not needed any more.
    onSentChanged: if (sent)
        phraseField.text = ""

    // The recovery flow shows itself a moment after this sheet has gone.
    AccountActions {
        id: actions
    }
    Timer {
        id: recoveryLater
        interval: 500
        onTriggered: actions.requestRecoveryByEmail()
    }

    header: ToolBar {
        RowLayout {
            anchors.fill: parent
            anchors.leftMargin: 16
            anchors.rightMargin: 8
            Label {
                Layout.fillWidth: true
                text: qsTr("Regenerate Password")
                font.bold: true
                font.pointSize: 14
                elide: Text.ElideRight
            }
            ToolButton {
                objectName: "changePassword.close"
                text: qsTr("Close")
                onClicked: sheet.close()
            }
        }
    }

    ColumnLayout {
        width: sheet.availableWidth
        spacing: 16

        ColumnLayout {
            objectName: "changePassword.form"
            visible: !sheet.sent
            Layout.fillWidth: true
            spacing: 16
            Label {
                Layout.fillWidth: true
                wrapMode: Text.WordWrap
                opacity: 0.7
                text: qsTr("Enter your recovery phrase to generate a new password and a new recovery phrase. We will email you a link: open it on this device to see them.")
            }
            RevealableSecureField {
                id: phraseField
                objectName: "changePassword.phrase"
                Layout.fillWidth: true
                title: qsTr("Recovery phrase")
                inputEnabled: !sheet.sending
                onEdited: t => phraseField.text = t
            }
            Label {
                objectName: "changePassword.error"
                visible: text !== ""
                Layout.fillWidth: true
                wrapMode: Text.WordWrap
                color: "#d70015"
                font.pointSize: 8
                text: sheet.vm ? sheet.vm.changePasswordError : ""
            }
            Button {
                objectName: "changePassword.regenerate"
                Layout.fillWidth: true
                highlighted: true
                enabled: !sheet.sending && phraseField.text.trim() !== ""
                text: sheet.sending ? "" : qsTr("Regenerate")
                BusyIndicator {
                    objectName: "changePassword.spinner"
                    anchors.centerIn: parent
                    height: parent.height - 8
                    width: height
                    running: sheet.sending
                    visible: running
                }
                onClicked: if (sheet.vm)
                    sheet.vm.changePassword(phraseField.text)
            }
            Button {
                objectName: "changePassword.noPhrase"
                flat: true
                padding: 0
                enabled: !sheet.sending
                font.pointSize: 8
                palette.buttonText: "#007aff"
                text: qsTr("I don't have my recovery phrase")
                onClicked: {
                    sheet.close();
                    recoveryLater.start();
                }
            }
        }

        ColumnLayout {
            objectName: "changePassword.sent"
            visible: sheet.sent
            Layout.fillWidth: true
            Layout.topMargin: 24
            spacing: 16
            SymbolImage {
                Layout.alignment: Qt.AlignHCenter
                name: "envelope.badge"
                pointSize: 44
                color: "#34c759"
            }
            Label {
                Layout.alignment: Qt.AlignHCenter
                text: qsTr("Check your email")
                font.bold: true
            }
            Label {
                Layout.fillWidth: true
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.WordWrap
                opacity: 0.7
                text: qsTr("We sent a link to your registered email address. Open it on this device and the app will show your new password and recovery phrase. Nothing changes until you open it.")
            }
            Button {
                objectName: "changePassword.done"
                Layout.alignment: Qt.AlignHCenter
                highlighted: true
                text: qsTr("Done")
                onClicked: {
                    if (sheet.vm)
                        sheet.vm.changePasswordSucceeded = false;
                    sheet.close();
                }
            }
        }
    }
}
