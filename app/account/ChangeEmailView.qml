import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Kandro.Account

// The sheet in which the signed-in user asks to move the account to a new
// e-mail address, proving it with the recovery phrase. The request and its
// state are the chat view model's; the typed texts live only as long as one
// presentation.
Dialog {
    id: sheet

    // The credential changes: isChangingEmail, changeEmailError,
    // changeEmailSucceeded and changeEmail().
    property QtObject vm: null
    property bool shown: false
    signal dismissed

    readonly property bool sending: vm ? vm.isChangingEmail : false
    readonly property bool sent: vm ? vm.changeEmailSucceeded : false

    parent: Overlay.overlay
    anchors.centerIn: parent
    modal: true
    width: Math.min(460, parent ? parent.width - 40 : 460)
    padding: 20
    onShownChanged: shown ? open() : close()
    onAboutToShow: {
        emailField.text = "";
        phraseField.text = "";
    }
    onClosed: {
        phraseField.text = "";
        dismissed();
    }
    // Once the request went out the phrase is not needed any more.
    onSentChanged: if (sent)
        phraseField.text = ""

    header: ToolBar {
        RowLayout {
            anchors.fill: parent
            anchors.leftMargin: 16
            anchors.rightMargin: 8
            Label {
                Layout.fillWidth: true
                text: qsTr("Change Email")
                font.bold: true
                font.pointSize: 14
                elide: Text.ElideRight
            }
            ToolButton {
                objectName: "changeEmail.close"
                text: qsTr("Close")
                onClicked: sheet.close()
            }
        }
    }

    ColumnLayout {
        width: sheet.availableWidth
        spacing: 16

        // The form.
        ColumnLayout {
            objectName: "changeEmail.form"
            visible: !sheet.sent
            Layout.fillWidth: true
            spacing: 16
            Label {
                Layout.fillWidth: true
                wrapMode: Text.WordWrap
                opacity: 0.7
                text: qsTr("Enter the new email address and your recovery phrase. We'll send a confirmation link to the new address \u2014 your account keeps the old one until you open it.")
            }
            TextField {
                id: emailField
                objectName: "changeEmail.email"
                Layout.fillWidth: true
                placeholderText: qsTr("New email address")
                Accessible.name: placeholderText
                enabled: !sheet.sending
                inputMethodHints: Qt.ImhEmailCharactersOnly | Qt.ImhNoPredictiveText | Qt.ImhNoAutoUppercase
            }
            RevealableSecureField {
                id: phraseField
                objectName: "changeEmail.phrase"
                Layout.fillWidth: true
                title: qsTr("Recovery phrase")
                inputEnabled: !sheet.sending
                onEdited: t => phraseField.text = t
            }
            Label {
                objectName: "changeEmail.error"
                visible: text !== ""
                Layout.fillWidth: true
                wrapMode: Text.WordWrap
                color: "#d70015"
                font.pointSize: 8
                text: sheet.vm ? sheet.vm.changeEmailError : ""
            }
            Button {
                objectName: "changeEmail.send"
                Layout.fillWidth: true
                highlighted: true
                enabled: !sheet.sending && emailField.text.trim() !== "" && phraseField.text.trim() !== ""
                text: sheet.sending ? "" : qsTr("Send confirmation link")
                BusyIndicator {
                    objectName: "changeEmail.spinner"
                    anchors.centerIn: parent
                    height: parent.height - 8
                    width: height
                    running: sheet.sending
                    visible: running
                }
                // The texts go as typed; the sheet stays open.
                onClicked: if (sheet.vm)
                    sheet.vm.changeEmail(emailField.text, phraseField.text)
            }
        }

        // Sent.
        ColumnLayout {
            objectName: "changeEmail.sent"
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
                text: qsTr("Check the new address")
                font.bold: true
            }
            Label {
                Layout.fillWidth: true
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.WordWrap
                opacity: 0.7
                text: qsTr("Open the confirmation link we sent to finish changing your email. This account keeps its current address until you do.")
            }
            Button {
                objectName: "changeEmail.done"
                Layout.alignment: Qt.AlignHCenter
                highlighted: true
                text: qsTr("Done")
                onClicked: {
                    if (sheet.vm)
                        sheet.vm.changeEmailSucceeded = false;
                    sheet.close();
                }
            }
        }
    }
}
