import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Kandro.Account
import Kandro.Encryption
import Kandro.Registration
import Kandro.Ui

// The sign-up sheet: one step per phase of the registration view model (user
// name, e-mail, waiting for the link, confirming, credentials, failed), the
// consent line with the policy pages, and the phrase check that finishes the
// sign-up. The sheet cannot be closed while the account is being confirmed,
// nor before the user confirmed saving the credentials.
Dialog {
    id: sheet

    required property RegistrationViewModel vm
    property bool shown: false

    // View state of one presentation.
    property bool savedCodewordAck: false
    property bool checkingPhrase: false
    property string copiedFieldTitle: ""
    property bool manualEntryExpanded: true
    property string policyPage: ""
    property bool askingCsv: false

    readonly property alias policySheet: policySheet
    readonly property alias csvQuestion: csvQuestion
    readonly property int phase: vm.phase
    readonly property bool mayClose: phase !== RegistrationViewModel.Redeeming
                                     && !(phase === RegistrationViewModel.Credentials && !savedCodewordAck)

    signal dismissed

    function copyCredential(which, title) {
        vm.copyCredential(which);
        copiedFieldTitle = title;
        copyTimer.createObject(sheet, { title: title });
    }

    function escaped(text) {
        return text.replace(/&/g, "&amp;").replace(/</g, "&lt;").replace(/>/g, "&gt;");
    }

    function finishRegistration() {
        vm.finish();
        close();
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
        policyPage = "";
    }
    onClosed: dismissed()
    onOpened: focusStep()
    onPhaseChanged: Qt.callLater(focusStep)

    // The input of the step on screen takes the keyboard.
    function focusStep() {
        if (phase === RegistrationViewModel.EnterUsername)
            usernameField.forceActiveFocus();
        else if (phase === RegistrationViewModel.EnterEmail)
            emailField.forceActiveFocus();
    }

    header: ToolBar {
        RowLayout {
            anchors.fill: parent
            anchors.leftMargin: 16
            anchors.rightMargin: 8
            Label {
                Layout.fillWidth: true
                text: qsTr("Create Account")
                font.bold: true
                font.pointSize: 14
            }
            ToolButton {
                objectName: "reg.close"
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

    // The CSV question, 0.6 s after the phrase is first shown.
    Timer {
        id: csvDelay
        interval: 600
        onTriggered: sheet.askingCsv = true
    }
    Connections {
        target: sheet.vm
        function onResultChanged() {
            sheet.askingCsv = false;
            if (sheet.vm.hasResult)
                csvDelay.restart();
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

            // Choose a user name.
            ColumnLayout {
                spacing: 12
                Label {
                    text: qsTr("Choose a username")
                    font.bold: true
                }
                TextField {
                    id: usernameField
                    objectName: "reg.username.field"
                    Layout.fillWidth: true
                    placeholderText: qsTr("username")
                    Accessible.name: placeholderText
                    enabled: !sheet.vm.isBusy
                    text: sheet.vm.username
                    inputMethodHints: Qt.ImhNoPredictiveText | Qt.ImhNoAutoUppercase
                    onTextEdited: {
                        const filtered = sheet.vm.filterUsername(text);
                        sheet.vm.username = filtered;
                        if (filtered !== text)
                            text = filtered;
                    }
                    onAccepted: sheet.vm.submitUsername()
                }
                Label {
                    text: qsTr("Lowercase letters, digits, and '_' only")
                    font.pointSize: 8
                    color: AppPalette.secondaryText
                }
                Label {
                    objectName: "reg.inlineError"
                    visible: sheet.vm.hasInlineError
                    Layout.fillWidth: true
                    wrapMode: Text.WordWrap
                    text: sheet.vm.inlineError
                    color: AppPalette.red
                    font.pointSize: 9
                }
                Button {
                    objectName: "reg.username.next"
                    Layout.fillWidth: true
                    highlighted: true
                    enabled: !sheet.vm.isBusy && sheet.vm.username.trim() !== ""
                    text: sheet.vm.isBusy ? "" : qsTr("Next")
                    onClicked: sheet.vm.submitUsername()
                    BusyIndicator {
                        anchors.centerIn: parent
                        height: parent.height - 8
                        visible: sheet.vm.isBusy
                        running: visible
                    }
                }
            }

            // Give the e-mail address.
            ColumnLayout {
                spacing: 12
                Label {
                    text: qsTr("Verify your email")
                    font.bold: true
                }
                Label {
                    Layout.fillWidth: true
                    wrapMode: Text.WordWrap
                    textFormat: Text.StyledText
                    color: AppPalette.secondaryText
                    text: qsTr("We'll send a confirmation link to <b>%1</b>'s account email.")
                          .arg(sheet.escaped(sheet.vm.username))
                }
                TextField {
                    id: emailField
                    objectName: "reg.email.field"
                    Layout.fillWidth: true
                    placeholderText: sheet.vm.email === "" ? qsTr("name@example.com") : ""
                    Accessible.name: qsTr("Email")
                    enabled: !sheet.vm.isBusy
                    text: sheet.vm.email
                    inputMethodHints: Qt.ImhEmailCharactersOnly | Qt.ImhNoPredictiveText
                    onTextEdited: sheet.vm.email = text
                    onAccepted: sheet.vm.submitEmail()
                }
                Label {
                    visible: sheet.vm.hasInlineError
                    Layout.fillWidth: true
                    wrapMode: Text.WordWrap
                    text: sheet.vm.inlineError
                    color: AppPalette.red
                    font.pointSize: 9
                }
                Button {
                    objectName: "reg.email.send"
                    Layout.fillWidth: true
                    highlighted: true
                    enabled: !sheet.vm.isBusy && sheet.vm.email.trim() !== ""
                    text: sheet.vm.isBusy ? "" : qsTr("Send confirmation link")
                    onClicked: sheet.vm.submitEmail()
                    BusyIndicator {
                        anchors.centerIn: parent
                        height: parent.height - 8
                        visible: sheet.vm.isBusy
                        running: visible
                    }
                }
                ColumnLayout {
                    Layout.fillWidth: true
                    spacing: 4
                    Label {
                        Layout.fillWidth: true
                        wrapMode: Text.WordWrap
                        horizontalAlignment: Text.AlignHCenter
                        font.pointSize: 9
                        color: AppPalette.secondaryText
                        text: qsTr("By continuing, you accept the Terms of Use, the Privacy Policy and the Licence Agreement.")
                    }
                    RowLayout {
                        Layout.alignment: Qt.AlignHCenter
                        spacing: 16
                        Button {
                            objectName: "reg.terms"
                            palette.buttonText: AppPalette.blue
                            flat: true
                            font.pointSize: 9
                            text: qsTr("Terms of Use")
                            onClicked: sheet.policyPage = "terms"
                        }
                        Button {
                            objectName: "reg.privacy"
                            palette.buttonText: AppPalette.blue
                            flat: true
                            font.pointSize: 9
                            text: qsTr("Privacy Policy")
                            onClicked: sheet.policyPage = "privacy"
                        }
                    }
                    Button {
                        objectName: "reg.licence"
                        palette.buttonText: AppPalette.blue
                        Layout.alignment: Qt.AlignHCenter
                        flat: true
                        font.pointSize: 9
                        text: qsTr("Licence Agreement")
                        onClicked: sheet.policyPage = "license"
                    }
                }
            }

            // Waiting for the link.
            ColumnLayout {
                objectName: "reg.waitingForLink"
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
                    textFormat: Text.StyledText
                    color: AppPalette.secondaryText
                    text: qsTr("We sent a confirmation link to <b>%1</b>. Open it on this device to finish creating your account. Don't forget to check your spam folder.")
                          .arg(sheet.escaped(sheet.vm.email))
                }
                Label {
                    visible: sheet.vm.hasInlineError
                    Layout.fillWidth: true
                    wrapMode: Text.WordWrap
                    text: sheet.vm.inlineError
                    color: AppPalette.red
                    font.pointSize: 9
                }
                Button {
                    objectName: "reg.manualToken.disclosure"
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
                        objectName: "reg.manualToken.field"
                        Layout.fillWidth: true
                        placeholderText: qsTr("Paste the confirmation link or token")
                        Accessible.name: placeholderText
                        text: sheet.vm.manualLinkOrToken
                        inputMethodHints: Qt.ImhNoPredictiveText | Qt.ImhNoAutoUppercase
                        onTextEdited: sheet.vm.manualLinkOrToken = text
                    }
                    Button {
                        objectName: "reg.manualToken.redeem"
                        enabled: sheet.vm.manualLinkOrToken.trim() !== ""
                        text: qsTr("Redeem")
                        onClicked: sheet.vm.redeemManualEntry()
                    }
                    // A link read from a QR picture replaces the field and
                    // is redeemed at once.
                    QRCodeButtons {
                        objectName: "reg.manualToken.qr"
                        Layout.fillWidth: true
                        onFound: link => {
                            sheet.vm.manualLinkOrToken = link;
                            sheet.vm.redeemManualEntry();
                        }
                    }
                }
            }

            // Confirming.
            ColumnLayout {
                spacing: 16
                BusyIndicator {
                    Layout.alignment: Qt.AlignHCenter
                    Layout.topMargin: 48
                    running: sheet.phase === RegistrationViewModel.Redeeming
                }
                Label {
                    Layout.fillWidth: true
                    horizontalAlignment: Text.AlignHCenter
                    text: qsTr("Confirming your account…")
                    color: AppPalette.secondaryText
                }
            }

            // The new credentials, then the phrase check.
            ColumnLayout {
                spacing: 16
                CheckPhraseView {
                    objectName: "reg.phraseCheck"
                    visible: sheet.checkingPhrase && sheet.vm.hasResult
                    Layout.fillWidth: true
                    matches: typed => sheet.vm.checkPhrase(typed)
                    onChecked: sheet.finishRegistration()
                    onShowAgain: sheet.checkingPhrase = false
                    // A fresh check each time it is shown.
                    onVisibleChanged: if (visible) {
                        typed = "";
                        wrong = false;
                    }
                }
                ColumnLayout {
                    visible: !(sheet.checkingPhrase && sheet.vm.hasResult)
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
                        model: sheet.vm.hasResult ? [
                            { which: RegistrationViewModel.Username, title: qsTr("Username"), id: "reg.credentials.username" },
                            { which: RegistrationViewModel.Password, title: qsTr("Password"), id: "reg.credentials.password" },
                            { which: RegistrationViewModel.Codeword, title: qsTr("Recovery phrase"), id: "reg.credentials.codeword" }
                        ] : []
                        delegate: CredentialCard {
                            required property var modelData
                            objectName: modelData.id
                            Layout.fillWidth: true
                            title: modelData.title
                            value: sheet.vm.hasResult ? sheet.vm.credential(modelData.which) : ""
                            copied: sheet.copiedFieldTitle === modelData.title
                            onCopyRequested: sheet.copyCredential(modelData.which, modelData.title)
                        }
                    }
                    Label {
                        Layout.fillWidth: true
                        wrapMode: Text.WordWrap
                        font.pointSize: 9
                        color: AppPalette.secondaryText
                        text: qsTr("Without the recovery phrase and access to this email, the account cannot be recovered. Save it in a password manager or write it down somewhere safe.")
                    }
                    Switch {
                        objectName: "reg.credentials.savedAck"
                        Layout.fillWidth: true
                        text: qsTr("I've saved my password and recovery phrase")
                        checked: sheet.savedCodewordAck
                        onToggled: sheet.savedCodewordAck = checked
                    }
                    Button {
                        objectName: "reg.credentials.done"
                        Layout.fillWidth: true
                        highlighted: true
                        enabled: sheet.savedCodewordAck
                        text: qsTr("Done")
                        onClicked: sheet.checkingPhrase = true
                    }
                }
            }

            // The confirmation failed.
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
                    objectName: "reg.failed.message"
                    Layout.fillWidth: true
                    wrapMode: Text.WordWrap
                    horizontalAlignment: Text.AlignHCenter
                    color: AppPalette.secondaryText
                    text: sheet.vm.failureMessage
                }
                Button {
                    objectName: "reg.failed.tryAgain"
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
        objectName: "reg.csvQuestion"
        parent: Overlay.overlay
        anchors.centerIn: parent
        modal: true
        width: Math.min(420, parent ? parent.width - 40 : 420)
        // Fixed from the window, never from the dialog's own height: a wrapped
        // label sized by its dialog makes the height depend on itself.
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
                objectName: "reg.csv.download"
                text: qsTr("Download")
                DialogButtonBox.buttonRole: DialogButtonBox.AcceptRole
            }
            Button {
                objectName: "reg.csv.notNow"
                text: qsTr("Not Now")
                DialogButtonBox.buttonRole: DialogButtonBox.RejectRole
            }
        }
        onAccepted: {
            sheet.askingCsv = false;
            Qt.callLater(() => sheet.vm.saveCredentialsFile());
        }
        onRejected: sheet.askingCsv = false
    }

    PolicyPageSheet {
        id: policySheet
        page: sheet.policyPage
        onDismissed: sheet.policyPage = ""
    }
}
