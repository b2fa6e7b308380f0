import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Kandro.Account
import Kandro.Recovery
import Kandro.Registration
import Kandro.Ui

// Creates the account's recovery phrase: the account password, then the 8
// words to save, then the words typed back; the phrase is then set on the
// account and the screen announces `done` when the SDK reports it set. A
// wrong password brings the password stage back with the typed password.
ColumnLayout {
    id: view

    readonly property alias model: model
    readonly property alias status: status
    // "password", "words" or "check".
    readonly property string stage: !model.hasPhrase ? "password" : model.checking ? "check" : "words"
    readonly property bool busy: model.sending && !status.hasBackupEvent
    readonly property string message: model.sending ? status.backupMessage : ""

    property bool askingCsv: false
    readonly property alias csvQuestion: csvQuestion

    signal done

    spacing: 16

    NewPhraseModel {
        id: model
        onFinished: view.done()
        // The CSV offer, 0.6 s after each new phrase is first shown.
        onHasPhraseChanged: {
            view.askingCsv = false;
            if (hasPhrase)
                csvDelay.restart();
        }
    }
    Timer {
        id: csvDelay
        interval: 600
        onTriggered: view.askingCsv = view.stage === "words"
    }
    BackupStatus {
        id: status
    }

    Label {
        Layout.fillWidth: true
        text: qsTr("Recovery Phrase")
        font.bold: true
        font.pointSize: 14
    }

    // The password.
    ColumnLayout {
        visible: view.stage === "password"
        Layout.fillWidth: true
        spacing: 16
        Label {
            Layout.fillWidth: true
            wrapMode: Text.WordWrap
            text: qsTr("To get your chats back if you lose this computer, you need a recovery phrase: 8 words that only you have.")
        }
        Rectangle {
            Layout.fillWidth: true
            implicitHeight: password.implicitHeight + 20
            radius: 10
            color: Qt.rgba(AppPalette.secondaryText.r, AppPalette.secondaryText.g,
                           AppPalette.secondaryText.b, 0.12)
            RevealableSecureField {
                id: password
                objectName: "phrase.password"
                anchors.fill: parent
                anchors.margins: 10
                title: qsTr("Password")
                onEdited: t => {
                    text = t;
                    model.setPassword(t);
                }
                onAccepted: if (!model.passwordEmpty) model.create()
            }
        }
        Button {
            objectName: "phrase.create"
            Layout.fillWidth: true
            highlighted: true
            enabled: !model.passwordEmpty
            text: qsTr("Create Recovery Phrase")
            onClicked: model.create()
        }
    }

    // The words.
    ColumnLayout {
        visible: view.stage === "words"
        Layout.fillWidth: true
        spacing: 16
        Label {
            Layout.fillWidth: true
            wrapMode: Text.WordWrap
            text: qsTr("Write these 8 words down or keep them in a password manager. They bring your chats back on a new device. Nobody else has them, not even Kandro.")
        }
        GridLayout {
            objectName: "phrase.words"
            Layout.fillWidth: true
            columns: 2
            columnSpacing: 12
            rowSpacing: 8
            Repeater {
                model: view.stage === "words" ? model.words() : []
                delegate: Label {
                    required property string modelData
                    required property int index
                    Layout.fillWidth: true
                    text: (index + 1) + ". " + modelData
                    font.family: "monospace"
                }
            }
        }
        Button {
            objectName: "phrase.copy"
            flat: true
            text: qsTr("Copy")
            onClicked: model.copyPhrase()
        }
        CheckBox {
            objectName: "phrase.saved"
            Layout.fillWidth: true
            text: qsTr("I've saved my recovery phrase")
            checked: model.saved
            onToggled: model.saved = checked
        }
        Label {
            objectName: "phrase.words.message"
            visible: view.message !== ""
            Layout.fillWidth: true
            wrapMode: Text.WordWrap
            color: AppPalette.red
            text: view.message
        }
        Button {
            objectName: "phrase.done"
            Layout.fillWidth: true
            highlighted: true
            enabled: model.saved
            text: qsTr("Done")
            onClicked: model.checking = true
        }
    }

    // The check.
    CheckPhraseView {
        id: check
        objectName: "phrase.checkView"
        visible: view.stage === "check"
        Layout.fillWidth: true
        busy: view.busy
        matches: typed => model.checkPhrase(typed)
        onChecked: model.submit()
        onShowAgain: model.checking = false
        onVisibleChanged: if (visible) {
            typed = "";
            wrong = false;
        }
    }
    Label {
        objectName: "phrase.check.message"
        visible: view.stage === "check" && view.message !== ""
        Layout.fillWidth: true
        wrapMode: Text.WordWrap
        color: AppPalette.red
        text: view.message
    }

    Dialog {
        id: csvQuestion
        objectName: "phrase.csvQuestion"
        parent: Overlay.overlay
        anchors.centerIn: parent
        modal: true
        width: Math.min(420, parent ? parent.width - 40 : 420)
        // Fixed from the window, never from the dialog's own height.
        contentWidth: width - leftPadding - rightPadding
        visible: view.askingCsv && view.visible
        title: qsTr("Download as a CSV File?")
        onClosed: view.askingCsv = false
        Label {
            width: csvQuestion.contentWidth
            wrapMode: Text.WordWrap
            text: qsTr("The file can be imported into a password manager. It holds your password and recovery phrase in plain text: import it, then delete the file.")
        }
        footer: DialogButtonBox {
            Button {
                objectName: "phrase.csv.download"
                text: qsTr("Download")
                DialogButtonBox.buttonRole: DialogButtonBox.AcceptRole
            }
            Button {
                objectName: "phrase.csv.notNow"
                text: qsTr("Not Now")
                DialogButtonBox.buttonRole: DialogButtonBox.RejectRole
            }
        }
        onAccepted: {
            view.askingCsv = false;
            Qt.callLater(() => model.saveCredentialsFile(status.accountName));
        }
        onRejected: view.askingCsv = false
    }
}
