import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Kandro.Account
import Kandro.Root
import Kandro.Ui

// The settings tab: the connection page with the sign-in panel, and the
// about entry. The other settings pages arrive with a later part of the app.
ColumnLayout {
    id: column

    required property RootViewModel model
    property int activityLineCount: 0
    signal aboutRequested
    signal diagnosticsRequested
    signal logsRequested
    signal blockedRequested

    spacing: 0

    ColumnHeader {
        Layout.fillWidth: true
        title: qsTr("Settings")
    }

    ConnectView {
        objectName: "settings.connect"
        Layout.fillWidth: true
        Layout.fillHeight: true
        vm: column.model.chatVM
        activityLineCount: column.activityLineCount
        panelBackground: AppPalette.panelBackground
        onCreateAccount: column.model.openRegistration()
        onForgotPassword: column.model.openRecovery()
    }

    ItemDelegate {
        objectName: "settings.blocked"
        Layout.fillWidth: true
        text: qsTr("Blocked")
        icon.source: "qrc:/kandro/symbols/hand.raised.svg"
        onClicked: column.blockedRequested()
    }

    ItemDelegate {
        objectName: "settings.diagnostics"
        Layout.fillWidth: true
        text: qsTr("Diagnostics")
        icon.source: "qrc:/kandro/symbols/wrench.and.screwdriver.svg"
        onClicked: column.diagnosticsRequested()
    }

    ItemDelegate {
        objectName: "settings.logs"
        Layout.fillWidth: true
        text: qsTr("Logs")
        icon.source: "qrc:/kandro/symbols/doc.text.svg"
        onClicked: column.logsRequested()
    }

    ItemDelegate {
        objectName: "settings.about"
        Layout.fillWidth: true
        text: qsTr("About Kandro")
        onClicked: column.aboutRequested()
    }
}
