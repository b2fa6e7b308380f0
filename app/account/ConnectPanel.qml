import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Kandro.Account
import Kandro.Ui

// The sign-in and connection panel: user name and password, the advanced
// connection settings, connect and disconnect, the account entries and the
// log-out with its confirmation. All session state is the chat view model's.
// The view model goes null for a moment while the page is torn down, so the
// bindings read it with "?.".
ColumnLayout {
    id: panel

    required property ChatSurface vm
    signal createAccount
    signal forgotPassword

    readonly property alias model: model
    property bool showLogoutConfirm: false
    property bool showChangePassword: false
    property bool showChangeEmail: false
    property bool showDeleteAccount: false
    property bool showAdvanced: false

    spacing: 12

    ConnectPanelModel {
        id: model
        vm: panel.vm
    }

    Component.onCompleted: model.refreshOnAppear()

    // The password stays in its field only: it is handed to the sign-in call
    // and the field is emptied after the attempt.
    function clearPassword() {
        passwordField.text = "";
        model.passwordEntered = false;
    }

    function pressMainButton() {
        model.pressMainButton(passwordField.text);
        clearPassword();
    }

    // The sign-in of the app's start, shortly after the window comes up, with
    // a password the field holds. Never with one the person is still typing:
    // that would send the first letters of it (a failed sign-in, the field
    // emptied under their fingers); they finish it with Return or Connect.
    Connections {
        target: panel.vm
        function onTypedSignInRequested() {
            if (passwordField.text === "" || passwordField.typing)
                return;
            panel.vm.connectWithPassword(passwordField.text);
            panel.clearPassword();
        }
    }
    onShowLogoutConfirmChanged: {
        if (showLogoutConfirm)
            logoutConfirm.open();
    }

    Label {
        text: qsTr("Connection Settings")
        font.bold: true
        font.pointSize: 13
        Layout.leftMargin: 8
        Layout.rightMargin: 8
    }

    Button {
        objectName: "connect.createAccount"
        visible: !panel.vm?.hasEverConnected
        Layout.fillWidth: true
        Layout.leftMargin: 8
        Layout.rightMargin: 8
        text: qsTr("Create a new account")
        onClicked: panel.createAccount()
    }
    MenuSeparator {
        visible: !panel.vm?.hasEverConnected
        Layout.fillWidth: true
    }

    RowLayout {
        spacing: 8
        Layout.fillWidth: true
        Layout.leftMargin: 8
        Layout.rightMargin: 8

        TextField {
            objectName: "connect.username"
            Layout.fillWidth: true
            placeholderText: qsTr("Username")
            Accessible.name: placeholderText
            text: panel.vm?.selfId ?? ""
            enabled: !model.userNameLocked
            opacity: model.userNameLocked ? 0.5 : 1
            inputMethodHints: Qt.ImhNoPredictiveText | Qt.ImhNoAutoUppercase
            onTextEdited: panel.vm.selfId = text
        }
        ToolButton {
            objectName: "connect.changePassword"
            // Icon buttons: named after the sheet they open.
            Accessible.name: qsTr("Regenerate Password")
            Accessible.description: AccessibleIds.of(objectName)
            // Icon alone on the screen: the name shows on hover.
            ToolTip.visible: hovered
            ToolTip.delay: 600
            ToolTip.text: Accessible.name
            visible: panel.vm?.connected ?? false
            flat: true
            onClicked: panel.showChangePassword = true
            contentItem: SymbolImage { name: "key.fill" }
        }
        ToolButton {
            objectName: "connect.changeEmail"
            Accessible.name: qsTr("Change Email")
            Accessible.description: AccessibleIds.of(objectName)
            ToolTip.visible: hovered
            ToolTip.delay: 600
            ToolTip.text: Accessible.name
            visible: panel.vm?.connected ?? false
            flat: true
            onClicked: panel.showChangeEmail = true
            contentItem: SymbolImage { name: "envelope.fill" }
        }
        ToolButton {
            objectName: "connect.logout"
            Accessible.name: qsTr("Logout")
            Accessible.description: AccessibleIds.of(objectName)
            ToolTip.visible: hovered
            ToolTip.delay: 600
            ToolTip.text: Accessible.name
            visible: panel.vm?.hasEverConnected ?? false
            flat: true
            onClicked: panel.showLogoutConfirm = true
            contentItem: SymbolImage { name: "trash"; color: "#d70015" }
        }
    }

    TextField {
        objectName: "connect.storedPassword"
        visible: panel.vm?.usingStoredSession ?? false
        Layout.fillWidth: true
        Layout.leftMargin: 8
        Layout.rightMargin: 8
        placeholderText: qsTr("Password")
        Accessible.name: placeholderText
        text: "\u2022\u2022\u2022\u2022\u2022\u2022\u2022\u2022"
        readOnly: true
        enabled: false
        opacity: 0.5
    }

    ColumnLayout {
        visible: !panel.vm?.usingStoredSession
        spacing: 4
        Layout.fillWidth: true
        Layout.leftMargin: 8
        Layout.rightMargin: 8

        RevealableSecureField {
            id: passwordField
            objectName: "connect.password"
            Layout.fillWidth: true
            title: qsTr("Password")
            inputEnabled: !model.fieldsLocked
            opacity: model.fieldsLocked ? 0.5 : 1
            onEdited: text => {
                passwordField.text = text;
                model.passwordEntered = text !== "";
            }
            // Return signs in as the Connect button does, never disconnects.
            onAccepted: {
                if (model.mainButton === ConnectPanelModel.Connect && model.mainButtonEnabled)
                    panel.pressMainButton();
            }
        }
        Button {
            objectName: "connect.forgotPassword"
            visible: !panel.vm?.connected
            flat: true
            padding: 0
            text: qsTr("Forgot password?")
            font.pointSize: 9
            palette.buttonText: "#007aff"
            onClicked: panel.forgotPassword()
        }
    }

    ColumnLayout {
        Layout.fillWidth: true
        Layout.leftMargin: 8
        Layout.rightMargin: 8
        spacing: 12

        ToolButton {
            objectName: "connect.advanced"
            flat: true
            padding: 2
            text: (panel.showAdvanced ? "\u25BE " : "\u25B8 ") + qsTr("Advanced")
            onClicked: panel.showAdvanced = !panel.showAdvanced
        }

        ColumnLayout {
            visible: panel.showAdvanced
            Layout.fillWidth: true
            Layout.topMargin: 8
            spacing: 12

            TextField {
                objectName: "connect.addr"
                Layout.fillWidth: true
                placeholderText: qsTr("Server (host:port)")
                Accessible.name: placeholderText
                text: panel.vm?.address.addr ?? ""
                enabled: !model.fieldsLocked
                opacity: model.fieldsLocked ? 0.5 : 1
                inputMethodHints: Qt.ImhNoPredictiveText | Qt.ImhNoAutoUppercase
                onTextEdited: panel.vm.address.addr = text
            }
            Switch {
                objectName: "connect.skipTls"
                text: qsTr("Skip TLS verification")
                checked: panel.vm?.address.skipTls ?? false
                enabled: !model.fieldsLocked
                opacity: model.fieldsLocked ? 0.5 : 1
                onToggled: panel.vm.address.skipTls = checked
            }
            // The segments wrap onto a second line in a narrow column
            // instead of widening the whole panel.
            RowLayout {
                Layout.fillWidth: true
                spacing: 8
                enabled: !model.fieldsLocked
                opacity: model.fieldsLocked ? 0.5 : 1
                Label {
                    Layout.alignment: Qt.AlignTop
                    topPadding: 6
                    text: qsTr("Transport")
                }
                Flow {
                    objectName: "connect.transport"
                    Layout.fillWidth: true
                    Repeater {
                        model: model.transports
                        delegate: Button {
                            required property string modelData
                            objectName: "connect.transport." + modelData
                            text: modelData
                            checkable: true
                            checked: panel.vm?.address.transport === modelData
                            onClicked: panel.vm.address.transport = modelData
                        }
                    }
                }
            }
            Switch {
                objectName: "connect.saveSettings"
                text: qsTr("Save connection settings")
                checked: model.saveSettings
                onToggled: model.saveSettings = checked
            }
        }
    }

    Button {
        objectName: "connect.connect"
        Layout.leftMargin: 8
        text: model.mainButton === ConnectPanelModel.Disconnect ? qsTr("Disconnect")
            : model.mainButton === ConnectPanelModel.Disconnecting ? qsTr("Disconnecting\u2026")
            : qsTr("Connect")
        enabled: model.mainButtonEnabled
        onClicked: panel.pressMainButton()
    }

    Label {
        objectName: "connect.error"
        visible: panel.vm?.hasConnectError ?? false
        Layout.fillWidth: true
        Layout.leftMargin: 8
        Layout.rightMargin: 8
        wrapMode: Text.WordWrap
        color: "#d70015"
        font.pointSize: 8
        text: qsTr("\u26A0 %1").arg(panel.vm?.connectError ?? "")
        Accessible.name: panel.vm?.connectError ?? ""
    }

    // What the dial itself said, for whoever reports the problem: folded
    // away under the one-line error.
    ToolButton {
        id: errorDetailsToggle
        objectName: "connect.errorDetails"
        property bool expanded: false
        readonly property string details: panel.vm?.connectErrorDetails ?? ""
        visible: (panel.vm?.hasConnectError ?? false) && details !== ""
        onDetailsChanged: expanded = false
        Layout.leftMargin: 8
        flat: true
        padding: 2
        font.pointSize: 8
        text: (expanded ? "\u25BE " : "\u25B8 ") + qsTr("Details")
        Accessible.name: qsTr("Details")
        onClicked: expanded = !expanded
    }
    TextArea {
        objectName: "connect.errorDetailsText"
        visible: errorDetailsToggle.visible && errorDetailsToggle.expanded
        Layout.fillWidth: true
        Layout.leftMargin: 8
        Layout.rightMargin: 8
        readOnly: true
        selectByMouse: true
        wrapMode: TextEdit.WrapAnywhere
        font.pointSize: 8
        text: errorDetailsToggle.details
        Accessible.name: qsTr("Details")
    }

    // Deleting the account for good, while signed in with a chat view model
    // that can do it.
    Button {
        objectName: "connect.deleteAccount"
        visible: (panel.vm?.connected ?? false) && (panel.vm?.accountModel ?? null) !== null
        Layout.leftMargin: 8
        flat: true
        font.pointSize: 9
        palette.buttonText: "#d70015"
        text: qsTr("Delete Account\u2026")
        onClicked: panel.showDeleteAccount = true
    }

    Dialog {
        id: logoutConfirm
        objectName: "connect.logoutConfirm"
        parent: Overlay.overlay
        anchors.centerIn: parent
        modal: true
        width: Math.min(420, parent ? parent.width - 40 : 420)
        contentWidth: width - leftPadding - rightPadding
        onClosed: panel.showLogoutConfirm = false
        // The message follows this device's key state when the confirmation
        // comes up, not when the panel was built.
        onAboutToShow: logoutMessage.text = model.logoutMessage(
            qsTr("Chats, contacts, and downloaded files will be permanently deleted from this device."),
            qsTr("If this is the only device where Kandro works, the encrypted messages kept for you can no longer be read after you sign in again, and the people you talk to are told that your encryption keys changed."))
        title: qsTr("Log out and delete all local data?")

        Label {
            id: logoutMessage
            objectName: "connect.logoutMessage"
            width: logoutConfirm.contentWidth
            wrapMode: Text.WordWrap
        }
        footer: DialogButtonBox {
            Button {
                objectName: "connect.logoutCancel"
                text: qsTr("Cancel")
                DialogButtonBox.buttonRole: DialogButtonBox.RejectRole
            }
            Button {
                objectName: "connect.logoutConfirmButton"
                text: qsTr("Logout")
                palette.buttonText: "#d70015"
                DialogButtonBox.buttonRole: DialogButtonBox.DestructiveRole
                onClicked: {
                    logoutConfirm.close();
                    panel.vm.logout();
                }
            }
        }
    }

    ChangePasswordView {
        objectName: "connect.changePasswordSheet"
        vm: panel.vm?.credentials ?? null
        shown: panel.showChangePassword
        onDismissed: panel.showChangePassword = false
    }
    ChangeEmailView {
        objectName: "connect.changeEmailSheet"
        vm: panel.vm?.credentials ?? null
        shown: panel.showChangeEmail
        onDismissed: panel.showChangeEmail = false
    }
    DeleteAccountView {
        objectName: "connect.deleteAccountSheet"
        vm: panel.vm?.accountModel ?? null
        shown: panel.showDeleteAccount
        onDismissed: panel.showDeleteAccount = false
    }
}
