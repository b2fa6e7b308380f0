pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Kandro.Account
import Kandro.Recovery
import Kandro.Registration
import Kandro.Ui

// Brings the chat keys back from the server backup with the recovery
// phrase. The outcome arrives as a backup event; the screen announces
// `done` when this device's keys become ready.
ColumnLayout {
    id: view

    property BackupStatus status: BackupStatus {}
    property string phrase: ""
    property bool restoring: false
    readonly property bool waiting: restoring && !status.hasBackupEvent
    readonly property string message: restoring ? status.backupMessage : ""

    signal done

    function restore() {
        restoring = status.restoreBackup(phrase);
    }

    spacing: 16

    Connections {
        target: view.status
        function onStateChanged() {
            if (view.status.state === "ready")
                view.done();
        }
    }

    Label {
        Layout.fillWidth: true
        text: qsTr("Get My Chats Back")
        font.bold: true
        font.pointSize: 14
    }
    Label {
        Layout.fillWidth: true
        wrapMode: Text.WordWrap
        text: qsTr("Enter the 8 words of your recovery phrase to get your chats back on this device.")
    }
    RecoveryPhraseField {
        id: field
        Layout.fillWidth: true
        autofill: false
        text: view.phrase
        onEdited: t => view.phrase = t
    }
    Label {
        objectName: "phrase.restore.message"
        visible: view.message !== ""
        Layout.fillWidth: true
        wrapMode: Text.WordWrap
        color: AppPalette.red
        text: view.message
    }
    Button {
        objectName: "phrase.restore"
        Layout.fillWidth: true
        highlighted: true
        enabled: field.wordCount === 8 && !view.waiting
        text: qsTr("Restore")
        onClicked: view.restore()
        BusyIndicator {
            anchors.left: parent.left
            anchors.leftMargin: 8
            anchors.verticalCenter: parent.verticalCenter
            height: parent.height - 8
            width: height
            visible: view.waiting
            running: visible
        }
    }
}
