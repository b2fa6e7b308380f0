import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Kandro.Account
import Kandro.Encryption
import Kandro.Recovery
import Kandro.Registration
import Kandro.Ui

// The account-recovery sheet: one step per phase of the recovery view model
// (the choice of the way, the e-mail, the wait for the link, redeeming it,
// the user name and phrase, the new credentials, the failure), and the
// phrase check before a new phrase is taken. The sheet cannot be closed
// while a link is redeemed, nor before the user confirmed saving the new
// credentials.
Dialog {
    id: sheet

    required property RecoveryViewModel vm
    property bool shown: false

    // View state of one presentation.
    property bool savedCodewordAck: false
    property bool checkingPhrase: false
    property string copiedFieldTitle: ""
    property bool manualEntryExpanded: true
    property bool askingCsv: false

    readonly property alias csvQuestion: csvQuestion
    readonly property int phase: vm.phase
    readonly property bool mayClose: phase !== RecoveryViewModel.Redeeming
                                     && !(phase === RecoveryViewModel.Credentials && !savedCodewordAck)

    signal dismissed

    function copyCredential(which, title) {
        vm.credentials.copyCredential(which);
        copiedFieldTitle = title;
        copyTimer.createObject(sheet, { title: title });
    }

    function finishRecovery() {
        vm.finish();
        close();
    }

    function credentialsDone() {
        if (vm.credentials.phraseUnchanged)
            finishRecovery();
        else
            checkingPhrase = true;
    }

    parent: Overlay.overlay
    anchors.centerIn: parent
    modal: true
    // As tall as the step it shows, within the window.
    readonly property Item currentPage: pages.children[pages.currentIndex] ?? null
    width: Math.min(520, parent ? parent.width - 40 : 520)
    height: Math.min(implicitHeaderHeight + (currentPage ? currentPage.implicitHeight : 0)
                     + topPadding + bottomPadding, parent ? parent.height - 40 : 640)
    padding: 20
    closePolicy: mayClose ? Popup.CloseOnEscape : Popup.NoAutoClose
    onShownChanged: shown ? open() : close()
    onAboutToShow: {
        savedCodewordAck = false;
        checkingPhrase = false;
        copiedFieldTitle = "";
        manualEntryExpanded = true;
        askingCsv = false;
    }
    onClosed: dismissed()
    onOpened: focusStep()
    onPhaseChanged: Qt.callLater(focusStep)

    // The input of the step on screen takes the keyboard.
    function focusStep() {
        if (phase === RecoveryViewModel.EnterEmail)
            emailField.forceActiveFocus();
        else if (phase === RecoveryViewModel.EnterCodewordDirect)
            usernameField.forceActiveFocus();
    }

    header: ToolBar {
        RowLayout {
            anchors.fill: parent
            anchors.leftMargin: 16
            anchors.rightMargin: 8
            Label {
                Layout.fillWidth: true
                text: qsTr("Reset Password")
                font.bold: true
                font.pointSize: 14
            }
            ToolButton {
                objectName: "recovery.close"
                visible: sheet.mayClose
                text: qsTr("Close")
                onClicked: sheet.close()
            }
        }
    }

    Component {
        id: copyTimer
        Timer {
            property string title
            interval: 1500
            running: true
            onTriggered: {
                if (sheet.copiedFieldTitle === title)
                    sheet.copiedFieldTitle = "";
                destroy();
            }
        }
    }

    // The CSV question, 0.6 s after a new phrase is first shown.
    Timer {
        id: csvDelay
        interval: 600
        onTriggered: sheet.askingCsv = true
    }
    Connections {
        target: sheet.vm?.credentials ?? null
        function onResultChanged() {
            sheet.askingCsv = false;
            if (sheet.vm.credentials.hasResult && !sheet.vm.credentials.phraseUnchanged)
                csvDelay.restart();
        }
    }

    component InlineError: Label {
        visible: sheet.vm.hasInlineError
        Layout.fillWidth: true
        wrapMode: Text.WordWrap
        text: sheet.vm.inlineError
        color: AppPalette.red
        font.pointSize: 9
    }
    component BusyButton: Button {
        property string title
        Layout.fillWidth: true
        highlighted: true
        text: sheet.vm.isBusy ? "" : title
        BusyIndicator {
            anchors.centerIn: parent
            height: parent.height - 8
            visible: sheet.vm.isBusy
            running: visible
        }
    }

    ScrollView {
        id: scroll
        anchors.fill: parent
        contentWidth: availableWidth
        contentHeight: pages.height
        clip: true

        StackLayout {
            id: pages
            width: scroll.availableWidth
            height: sheet.currentPage ? sheet.currentPage.implicitHeight : 0
            currentIndex: sheet.phase

            // The choice of the way.
            ColumnLayout {
                spacing: 16
                Label {
                    Layout.fillWidth: true
                    wrapMode: Text.WordWrap
                    text: qsTr("How do you want to recover your account?")
                    font.bold: true
                }
                Button {
                    objectName: "recovery.method.email"
                    Accessible.name: qsTr("I remember my email")
                    Layout.fillWidth: true
                    contentItem: RowLayout {
                        spacing: 8
                        SymbolImage {
                            name: "envelope.fill"
                            color: AppPalette.blue
                            pointSize: 11
                        }
                        Label {
                            Layout.fillWidth: true
                            text: qsTr("I remember my email")
                        }
                    }
                    onClicked: sheet.vm.choose(RecoveryViewModel.EnterEmail)
                }
                Button {
                    objectName: "recovery.method.codeword"
                    Accessible.name: qsTr("I remember my recovery phrase")
                    Layout.fillWidth: true
                    contentItem: RowLayout {
                        spacing: 8
                        SymbolImage {
                            name: "key.fill"
                            color: AppPalette.blue
                            pointSize: 11
                        }
                        Label {
                            Layout.fillWidth: true
                            text: qsTr("I remember my recovery phrase")
                        }
                    }
                    onClicked: sheet.vm.choose(RecoveryViewModel.EnterCodewordDirect)
                }
            }

            // The e-mail request.
            ColumnLayout {
                spacing: 16
                Label {
                    Layout.fillWidth: true
                    wrapMode: Text.WordWrap
                    text: qsTr("Enter your account's email address")
                    font.bold: true
                }
                Label {
                    Layout.fillWidth: true
                    wrapMode: Text.WordWrap
                    color: AppPalette.secondaryText
                    text: qsTr("If it matches an account, we'll email a link to reset the password.")
                }
                TextField {
                    id: emailField
                    objectName: "recovery.email.field"
                    Layout.fillWidth: true
                    placeholderText: qsTr("name@example.com")
                    Accessible.name: placeholderText
                    enabled: !sheet.vm.isBusy
                    text: sheet.vm.email
                    inputMethodHints: Qt.ImhEmailCharactersOnly | Qt.ImhNoPredictiveText
                    onTextEdited: sheet.vm.email = text
                    onAccepted: sheet.vm.requestEmailLink()
                }
                InlineError {
                    objectName: "recovery.email.error"
                }
                BusyButton {
                    objectName: "recovery.continue"
                    title: qsTr("Continue")
                    enabled: !sheet.vm.isBusy && sheet.vm.email.trim() !== ""
                    onClicked: sheet.vm.requestEmailLink()
                }
            }

            // The wait for the link.
            ColumnLayout {
                objectName: "recovery.waitingForLink"
                spacing: 16
                SymbolImage {
                    Layout.alignment: Qt.AlignHCenter
                    Layout.topMargin: 24
                    name: "envelope.badge"
                    color: AppPalette.blue
                    pointSize: 36
                }
                Label {
                    Layout.alignment: Qt.AlignHCenter
                    text: qsTr("Check your email")
                    font.bold: true
                }
                Label {
                    Layout.fillWidth: true
                    wrapMode: Text.WordWrap
                    horizontalAlignment: Text.AlignHCenter
                    color: AppPalette.secondaryText
                    text: qsTr("If that email belongs to an account, a password-reset link is on its way. Open it on this device to finish. Don't forget to check your spam folder.")
                }
                InlineError {}
                Button {
                    objectName: "recovery.manualToken.disclosure"
                    flat: true
                    font.pointSize: 9
                    text: (sheet.manualEntryExpanded ? "▾ " : "▸ ") + qsTr("Having trouble with the link?")
                    onClicked: sheet.manualEntryExpanded = !sheet.manualEntryExpanded
                }
                ColumnLayout {
                    visible: sheet.manualEntryExpanded
                    Layout.fillWidth: true
                    spacing: 8
                    TextField {
                        objectName: "recovery.manualToken.field"
                        Layout.fillWidth: true
                        placeholderText: qsTr("Paste the reset link or token")
                        Accessible.name: placeholderText
                        text: sheet.vm.manualLinkOrToken
                        inputMethodHints: Qt.ImhNoPredictiveText | Qt.ImhNoAutoUppercase
                        onTextEdited: sheet.vm.manualLinkOrToken = text
                    }
                    Button {
                        objectName: "recovery.manualToken.redeem"
                        enabled: sheet.vm.manualLinkOrToken.trim() !== ""
                        text: qsTr("Redeem")
                        onClicked: sheet.vm.redeemManualEntry()
                    }
                    // A link read from a QR picture replaces the field and
                    // is redeemed at once.
                    QRCodeButtons {
                        objectName: "recovery.manualToken.qr"
                        Layout.fillWidth: true
                        onFound: link => {
                            sheet.vm.manualLinkOrToken = link;
                            sheet.vm.redeemManualEntry();
                        }
                    }
                }
            }

            // Redeeming the link.
            ColumnLayout {
                spacing: 16
                BusyIndicator {
                    Layout.alignment: Qt.AlignHCenter
                    Layout.topMargin: 48
                    running: sheet.phase === RecoveryViewModel.Redeeming
                }
                Label {
                    Layout.fillWidth: true
                    horizontalAlignment: Text.AlignHCenter
                    text: qsTr("Resetting your password…")
                    color: AppPalette.secondaryText
                }
            }

            // The user name and the recovery phrase.
            ColumnLayout {
                spacing: 16
                Label {
                    Layout.fillWidth: true
                    wrapMode: Text.WordWrap
                    text: qsTr("Enter your username and recovery phrase")
                    font.bold: true
                }
                Label {
                    Layout.fillWidth: true
                    wrapMode: Text.WordWrap
                    color: AppPalette.secondaryText
                    text: qsTr("Your recovery phrase alone proves this account is yours — no email needed.")
                }
                TextField {
                    id: usernameField
                    objectName: "recovery.username.field"
                    Layout.fillWidth: true
                    placeholderText: qsTr("Username")
                    Accessible.name: placeholderText
                    enabled: !sheet.vm.isBusy
                    text: sheet.vm.username
                    inputMethodHints: Qt.ImhNoPredictiveText | Qt.ImhNoAutoUppercase
                    onTextEdited: sheet.vm.username = text
                }
                RevealableSecureField {
                    id: phraseField
                    objectName: "recovery.directCodeword.field"
                    Layout.fillWidth: true
                    title: qsTr("Recovery phrase")
                    inputEnabled: !sheet.vm.isBusy
                    onEdited: t => {
                        text = t;
                        sheet.vm.setDirectCodeword(t);
                    }
                    onAccepted: sheet.vm.recoverWithPhrase()
                    // A new presentation starts with an empty field.
                    Connections {
                        target: sheet.vm
                        function onDirectCodewordChanged() {
                            if (sheet.vm.directCodewordBlank && phraseField.text.trim() !== "")
                                phraseField.text = "";
                        }
                    }
                }
                InlineError {
                    objectName: "recovery.direct.error"
                }
                BusyButton {
                    objectName: "recovery.direct.confirm"
                    title: qsTr("Recover Account")
                    enabled: !sheet.vm.isBusy && sheet.vm.username.trim() !== ""
                             && !sheet.vm.directCodewordBlank
                    onClicked: sheet.vm.recoverWithPhrase()
                }
            }

            // The new credentials, then the phrase check.
            ColumnLayout {
                spacing: 16
                CheckPhraseView {
                    objectName: "recovery.phraseCheck"
                    visible: sheet.checkingPhrase && sheet.vm.credentials.hasResult
                    Layout.fillWidth: true
                    matches: typed => sheet.vm.credentials.checkPhrase(typed)
                    onChecked: sheet.finishRecovery()
                    onShowAgain: sheet.checkingPhrase = false
                    // A fresh check each time it is shown.
                    onVisibleChanged: if (visible) {
                        typed = "";
                        wrong = false;
                    }
                }
                ColumnLayout {
                    visible: !(sheet.checkingPhrase && sheet.vm.credentials.hasResult)
                    Layout.fillWidth: true
                    spacing: 16
                    RowLayout {
                        spacing: 6
                        SymbolImage {
                            name: "exclamationmark.triangle"
                            color: "#ff9500"
                            pointSize: 11
                        }
                        Label {
                            Layout.fillWidth: true
                            wrapMode: Text.WordWrap
                            text: qsTr("Save these now — they won't be shown again")
                            font.bold: true
                            color: "#ff9500"
                        }
                    }
                    Repeater {
                        model: !sheet.vm.credentials.hasResult ? [] : [
                            { which: RecoveredCredentials.Username, title: qsTr("Username"), id: "recovery.credentials.username" },
                            { which: RecoveredCredentials.Password, title: qsTr("Password"), id: "recovery.credentials.password" }
                        ].concat(sheet.vm.credentials.phraseUnchanged ? [] : [
                            { which: RecoveredCredentials.Codeword, title: qsTr("Recovery phrase"), id: "recovery.credentials.codeword" }
                        ])
                        delegate: CredentialCard {
                            required property var modelData
                            objectName: modelData.id
                            Layout.fillWidth: true
                            title: modelData.title
                            value: sheet.vm.credentials.hasResult ? sheet.vm.credentials.credential(modelData.which) : ""
                            copied: sheet.copiedFieldTitle === modelData.title
                            onCopyRequested: sheet.copyCredential(modelData.which, modelData.title)
                        }
                    }
                    Label {
                        objectName: "recovery.credentials.explanation"
                        Layout.fillWidth: true
                        wrapMode: Text.WordWrap
                        font.pointSize: 9
                        color: AppPalette.secondaryText
                        text: sheet.vm.credentials.phraseUnchanged
                              ? qsTr("This is a new password — the old one no longer works, and every other signed-in device was signed out. Your recovery phrase stays the same.")
                              : qsTr("This is a new password and a new recovery phrase — the old ones no longer work, and every other signed-in device was signed out. Save the phrase in a password manager or write it down somewhere safe.")
                    }
                    CheckBox {
                        objectName: "recovery.credentials.savedAck"
                        Layout.fillWidth: true
                        text: sheet.vm.credentials.phraseUnchanged ? qsTr("I've saved my password")
                                                       : qsTr("I've saved my password and recovery phrase")
                        checked: sheet.savedCodewordAck
                        onToggled: sheet.savedCodewordAck = checked
                    }
                    Button {
                        objectName: "recovery.credentials.done"
                        Layout.fillWidth: true
                        highlighted: true
                        enabled: sheet.savedCodewordAck
                        text: qsTr("Done")
                        onClicked: sheet.credentialsDone()
                    }
                }
            }

            // The redemption failed.
            ColumnLayout {
                spacing: 16
                SymbolImage {
                    Layout.alignment: Qt.AlignHCenter
                    Layout.topMargin: 48
                    name: "xmark.octagon"
                    color: AppPalette.red
                    pointSize: 36
                }
                Label {
                    objectName: "recovery.failed.message"
                    Layout.fillWidth: true
                    wrapMode: Text.WordWrap
                    horizontalAlignment: Text.AlignHCenter
                    color: AppPalette.secondaryText
                    text: sheet.vm.failureMessage
                }
                Button {
                    objectName: "recovery.failed.tryAgain"
                    Layout.alignment: Qt.AlignHCenter
                    highlighted: true
                    text: qsTr("Try again")
                    onClicked: sheet.vm.tryAgain()
                }
            }
        }
    }

    Dialog {
        id: csvQuestion
        objectName: "recovery.csvQuestion"
        parent: Overlay.overlay
        anchors.centerIn: parent
        modal: true
        width: Math.min(420, parent ? parent.width - 40 : 420)
        // Fixed from the window, never from the dialog's own height.
        contentWidth: width - leftPadding - rightPadding
        visible: sheet.askingCsv && sheet.opened
        title: qsTr("Download as a CSV File?")
        onClosed: sheet.askingCsv = false
        Label {
            width: csvQuestion.contentWidth
            wrapMode: Text.WordWrap
            text: qsTr("The file can be imported into a password manager. It holds your password and recovery phrase in plain text: import it, then delete the file.")
        }
        footer: DialogButtonBox {
            Button {
                objectName: "recovery.csv.download"
                text: qsTr("Download")
                DialogButtonBox.buttonRole: DialogButtonBox.AcceptRole
            }
            Button {
                objectName: "recovery.csv.notNow"
                text: qsTr("Not Now")
                DialogButtonBox.buttonRole: DialogButtonBox.RejectRole
            }
        }
        onAccepted: {
            sheet.askingCsv = false;
            Qt.callLater(() => sheet.vm.credentials.saveCredentialsFile());
        }
        onRejected: sheet.askingCsv = false
    }
}
