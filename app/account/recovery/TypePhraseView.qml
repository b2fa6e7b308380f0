pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Kandro.Account
import Kandro.Recovery
import Kandro.Registration
import Kandro.Ui

// Takes a recovery phrase that was changed on another device, so that this
// device can keep the backup up to date. Announces `done` once the SDK took
// the phrase; a phrase it refuses stays in the field.
ColumnLayout {
    id: view

    property BackupStatus status: BackupStatus {}
    property string phrase: ""

    signal done

    function save() {
        if (status.useCodeword(phrase))
            done();
    }

    spacing: 16

    Label {
        Layout.fillWidth: true
        text: qsTr("Recovery Phrase")
        font.bold: true
        font.pointSize: 14
    }
    Label {
        Layout.fillWidth: true
        wrapMode: Text.WordWrap
        text: qsTr("Your recovery phrase was changed on another device. Enter the new one here to keep the backup up to date.")
    }
    RecoveryPhraseField {
        id: field
        Layout.fillWidth: true
        autofill: false
        text: view.phrase
        onEdited: t => view.phrase = t
    }
    Button {
        objectName: "phrase.typed.save"
        Layout.fillWidth: true
        highlighted: true
        enabled: field.wordCount === 8
        text: qsTr("Save")
        onClicked: view.save()
    }
}
