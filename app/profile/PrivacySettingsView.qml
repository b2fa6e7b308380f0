import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Kandro.Account
import Kandro.Profile
import Kandro.Recovery
import Kandro.Ui

// "Privacy": read receipts, the chat backup, whether others see the user's
// activity and the blocked users; the last two only while the service offers
// a block list.
Page {
    id: page

    property string backupSheet: ""
    property bool askingBackupOff: false
    title: qsTr("Privacy")
    readonly property alias model: privacy

    signal blockedRequested

    objectName: "privacy.page"
    background: Rectangle {
        color: AppPalette.dark ? "#1e1e1e" : AppPalette.gray6
    }

    PrivacySettingsModel {
        id: privacy
        services: ProfileServices
    }
    BackupStatus {
        id: status
    }

    ScrollView {
        id: scroll
        anchors.fill: parent
        contentWidth: availableWidth

        ColumnLayout {
            x: 16
            y: 16
            width: scroll.availableWidth - 32
            spacing: 18

            ProfileSection {
                Layout.fillWidth: true
                footer: qsTr("When off, people will not see when you have read their messages, and you will not see theirs.")
                Switch {
                    objectName: "privacy.readReceipts"
                    Layout.fillWidth: true
                    text: qsTr("Read Receipts")
                    checked: privacy.readReceipts
                    onToggled: privacy.readReceipts = checked
                }
            }

            ChatBackupSection {
                Layout.fillWidth: true
                status: status
                onSheetRequested: which => page.backupSheet = which
                onTurnOffRequested: page.askingBackupOff = true
            }

            ProfileSection {
                objectName: "privacy.activitySection"
                Layout.fillWidth: true
                visible: privacy.available
                footer: qsTr("When off, nobody sees when you are online, when you were last here or that you are typing.")
                Switch {
                    objectName: "privacy.showActivity"
                    Layout.fillWidth: true
                    text: qsTr("Show My Activity")
                    checked: privacy.showActivity
                    onToggled: {
                        privacy.showActivity = checked;
                        // The switch follows the stored choice, changed or not.
                        checked = Qt.binding(() => privacy.showActivity);
                    }
                }
            }

            ProfileSection {
                objectName: "privacy.blockedSection"
                Layout.fillWidth: true
                visible: privacy.available
                ListRow {
                    objectName: "privacy.blocked"
                    Accessible.name: qsTr("Blocked")
                    Accessible.description: AccessibleIds.of(objectName)
                    Layout.fillWidth: true
                    onClicked: page.blockedRequested()
                    contentItem: RowLayout {
                        Label {
                            text: qsTr("Blocked")
                        }
                        Item {
                            Layout.fillWidth: true
                        }
                        Label {
                            objectName: "privacy.blockedCount"
                            text: String(privacy.blockedCount)
                            color: AppPalette.secondaryText
                        }
                    }
                }
            }
        }
    }

    ChatBackupSheets {
        status: status
        sheet: page.backupSheet
        askingOff: page.askingBackupOff
        onSheetChangeRequested: which => page.backupSheet = which
        onAskingOffChangeRequested: asking => page.askingBackupOff = asking
    }
}
