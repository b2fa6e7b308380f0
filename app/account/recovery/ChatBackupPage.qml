pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Kandro.Account
import Kandro.Recovery
import Kandro.Ui

// A settings page that holds the chat backup section and its sheets, until
// the privacy page that embeds them arrives.
Page {
    id: page

    property string backupSheet: ""
    property bool askingBackupOff: false
    readonly property alias section: section
    readonly property alias sheets: sheets

    objectName: "settings.chatBackup.page"
    title: qsTr("Chat Backup")
    background: Rectangle {
        color: AppPalette.dark ? "#1e1e1e" : AppPalette.gray6
    }

    BackupStatus {
        id: status
    }

    ScrollView {
        id: scroll
        anchors.fill: parent
        contentWidth: availableWidth
        ChatBackupSection {
            id: section
            x: 16
            y: 16
            width: scroll.availableWidth - 32
            status: status
            onSheetRequested: which => page.backupSheet = which
            onTurnOffRequested: page.askingBackupOff = true
        }
    }
    ChatBackupSheets {
        id: sheets
        status: status
        sheet: page.backupSheet
        askingOff: page.askingBackupOff
        onSheetChangeRequested: which => page.backupSheet = which
        onAskingOffChangeRequested: asking => page.askingBackupOff = asking
    }
}
