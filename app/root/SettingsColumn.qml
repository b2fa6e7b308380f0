pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Kandro.Account
import Kandro.Root
import Kandro.Settings
import Kandro.Ui

// The settings tab: the title of the page on top, with a way back while a
// page is pushed, over the settings hub's stack.
ColumnLayout {
    id: column

    required property RootViewModel model
    property int activityLineCount: 0
    readonly property alias hub: hub
    signal diagnosticsRequested
    signal logsRequested
    signal blockedRequested

    spacing: 0

    RowLayout {
        Layout.fillWidth: true
        spacing: 0
        ToolButton {
            objectName: "settings.back"
            visible: hub.depth > 1
            Layout.leftMargin: 4
            text: "\u2039"
            font.pointSize: 18
            Accessible.name: qsTr("Back")
            onClicked: hub.pop()
        }
        ColumnHeader {
            Layout.fillWidth: true
            leftPadding: hub.depth > 1 ? 2 : 12
            title: hub.pageTitle
        }
    }

    SettingsHubView {
        id: hub
        Layout.fillWidth: true
        Layout.fillHeight: true
        chatVM: column.model.chatVM
        activityLineCount: column.activityLineCount
        onCreateAccount: column.model.sheets.openRegistration()
        onForgotPassword: column.model.sheets.openRecovery()
        onDiagnosticsRequested: column.diagnosticsRequested()
        onLogsRequested: column.logsRequested()
        onBlockedRequested: column.blockedRequested()
    }
}
