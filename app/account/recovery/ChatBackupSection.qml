pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Kandro.Account
import Kandro.Recovery
import Kandro.Ui

// The chat backup block of the privacy settings: a row that fixes a missing
// or outdated recovery phrase, the backup switch and "Change Recovery
// Phrase". Everything shown follows the encryption status; the owner keeps
// which sheet is open and whether the turn-off question shows (see
// ChatBackupSheets), and learns of requests through the two signals.
ColumnLayout {
    id: section

    required property BackupStatus status
    // The shown states; tests may set them in place of the status' values.
    property string backupState: status.backupState
    property string e2eeState: status.state
    readonly property bool hasFixRow: backupState === "stale" || backupState === "none"
    readonly property bool switchOn: backupState === "on" || backupState === "stale"

    // "change" or "type".
    signal sheetRequested(string sheet)
    signal turnOffRequested

    spacing: 4

    Label {
        Layout.leftMargin: 12
        text: qsTr("Chat Backup").toUpperCase()
        color: AppPalette.secondaryText
        font.pointSize: 8
    }
    Rectangle {
        Layout.fillWidth: true
        implicitHeight: rows.implicitHeight
        radius: 10
        color: AppPalette.dark ? AppPalette.gray5 : "white"
        ColumnLayout {
            id: rows
            anchors.left: parent.left
            anchors.right: parent.right
            spacing: 0

            ItemDelegate {
                objectName: "backup.fix"
                Accessible.name: section.backupState === "stale" ? qsTr("Enter your recovery phrase to keep the backup up to date")
                    : qsTr("Create a recovery phrase to back up your chats")
                visible: section.hasFixRow
                Layout.fillWidth: true
                leftPadding: 12
                rightPadding: 12
                onClicked: section.sheetRequested(section.backupState === "stale" ? "type" : "change")
                contentItem: RowLayout {
                    spacing: 8
                    SymbolImage {
                        name: "exclamationmark.circle.fill"
                        color: "#ff9500"
                        pointSize: 11
                    }
                    Label {
                        objectName: "backup.fix.text"
                        Layout.fillWidth: true
                        wrapMode: Text.WordWrap
                        text: section.backupState === "stale"
                              ? qsTr("Enter your recovery phrase to keep the backup up to date")
                              : qsTr("Create a recovery phrase to back up your chats")
                    }
                }
            }
            Switch {
                id: backupSwitch
                objectName: "backup.switch"
                Layout.fillWidth: true
                leftPadding: 12
                rightPadding: 12
                text: qsTr("Chat Backup")
                enabled: section.backupState !== "none"
                checked: section.switchOn
                onToggled: {
                    if (checked)
                        section.status.setBackupOn(true);
                    else
                        section.turnOffRequested();
                    // The switch shows what the SDK reports, not the click.
                    checked = Qt.binding(() => section.switchOn);
                }
            }
            ItemDelegate {
                objectName: "backup.change"
                Layout.fillWidth: true
                leftPadding: 12
                rightPadding: 12
                enabled: section.e2eeState === "ready"
                text: qsTr("Change Recovery Phrase")
                onClicked: section.sheetRequested("change")
            }
        }
    }
    Label {
        Layout.fillWidth: true
        Layout.leftMargin: 12
        Layout.bottomMargin: 10
        text: qsTr("Your chats can come back on a new device with your recovery phrase. The backup is sealed on this device; without the phrase nobody can open it, not even Kandro.")
        color: AppPalette.secondaryText
        font.pointSize: 9
        wrapMode: Text.WordWrap
    }
}
