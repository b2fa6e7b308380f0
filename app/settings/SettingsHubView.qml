import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Kandro.Account
import Kandro.Devices
import Kandro.Profile
import Kandro.Recovery
import Kandro.Settings
import Kandro.MessageRows
import Kandro.Speech
import Kandro.Ui

// The settings tab: a stack whose root page lists the user's own profile and
// every settings page; a row pushes its page. A sign-in request of the chat
// view model pushes the connect page once and lowers the request.
PageStack {
    id: hub

    required property ChatSurface chatVM
    property int activityLineCount: 0
    readonly property string selfId: chatVM ? chatVM.selfId : ""
    readonly property bool connected: chatVM ? chatVM.connected : false
    // True while a sign-in request keeps the connect page pushed.
    property bool showConnect: false
    // The title of the page on top: "Settings" on the root page.
    readonly property string pageTitle: currentItem && currentItem.title !== undefined
                                        && depth > 1 ? currentItem.title : qsTr("Settings")

    signal createAccount
    signal forgotPassword
    signal diagnosticsRequested
    signal logsRequested
    signal blockedRequested

    // The stack depth at which a request pushed the connect page.
    property int requestedDepth: 0

    // Set once the window has drawn a frame with the stack in it. A request
    // before that (the start's own, with no session stored) puts the connect
    // page in place at once: nobody has seen the page it would slide over, and
    // a slide while the first frames are drawn would hold the stack's input
    // for its length.
    property bool windowShown: false
    Connections {
        target: hub.Window.window
        enabled: !hub.windowShown
        function onFrameSwapped() {
            hub.windowShown = true;
        }
    }

    function handleConnectRequest() {
        if (!showConnect) {
            showConnect = true;
            push(connectPage, { objectName: "settings.connect.requested" },
                 windowShown ? StackView.PushTransition : StackView.Immediate);
            requestedDepth = depth;
        }
        chatVM.alerts.openConnectRequested = false;
    }

    function openUnavailable(title, symbolName) {
        push(unavailablePage, {
            title: title,
            symbolName: symbolName
        });
    }

    objectName: "settings.hub"
    clip: true
    initialItem: rootPage

    onDepthChanged: {
        if (showConnect && depth < requestedDepth) {
            showConnect = false;
            requestedDepth = 0;
        }
    }
    Component.onCompleted: {
        if (chatVM && chatVM.alerts.openConnectRequested)
            handleConnectRequest();
    }
    Connections {
        target: hub.chatVM?.alerts ?? null
        function onOpenConnectRequestedChanged() {
            if (hub.chatVM.alerts.openConnectRequested)
                hub.handleConnectRequest();
        }
    }

    Component {
        id: connectPage
        ConnectView {
            property string title: qsTr("Connect")
            vm: hub.chatVM
            activityLineCount: hub.activityLineCount
            panelBackground: AppPalette.panelBackground
            onCreateAccount: hub.createAccount()
            onForgotPassword: hub.forgotPassword()
        }
    }
    Component {
        id: reactionsPage
        ReactionSettingsView {
            property string title: qsTr("Reactions")
        }
    }

    Component {
        id: unavailablePage
        UnavailableScreen {
            objectName: "settings.unavailable"
            message: qsTr("This page is not part of this version yet.")
        }
    }
    Component {
        id: devicesPage
        Loader {
            property string title: qsTr("Devices")
            objectName: "settings.devicesPage"
            sourceComponent: Component {
                DevicesView {}
            }
            onLoaded: {
                item.chatVM = hub.chatVM;
                // The linking pages close themselves when they are done.
                item.pageRequested.connect(linkPage => {
                    const page = hub.push(linkPage);
                    if (page && page.closeRequested)
                        page.closeRequested.connect(() => hub.pop());
                });
            }
            // Back from a linking page: the list may have changed. The first
            // showing has the list asked for when the page got its chat.
            property bool shownBefore: false
            StackView.onActivated: {
                if (item && shownBefore)
                    item.model.load();
                shownBefore = true;
            }
        }
    }
    Component {
        id: profilePage
        ProfileView {
            objectName: "settings.profilePage"
            kandroId: hub.selfId
            connected: hub.connected
            chatVM: hub.chatVM
            // A saved profile closes the screen.
            onCloseRequested: if (hub.currentItem === this)
                hub.pop()
        }
    }
    Component {
        id: privacyPage
        PrivacySettingsView {
            onBlockedRequested: hub.blockedRequested()
        }
    }
    Component {
        id: appearancePage
        AppearanceView {}
    }
    Component {
        id: dataStoragePage
        DataStorageSettingsView {}
    }
    Component {
        id: chatBackupPage
        ChatBackupPage {}
    }
    Component {
        id: soundsPage
        SoundSettingsView {}
    }
    Component {
        id: mediaPage
        MacMediaSettingsView {}
    }
    Component {
        id: languagePage
        LanguageSettingsView {}
    }
    Component {
        id: voiceToTextPage
        VoiceToTextSettingsView {}
    }
    Component {
        id: contactUsPage
        ContactUsView {
            vm: hub.chatVM
        }
    }

    Component {
        id: rootPage
        ScrollView {
            objectName: "settings.root"
            contentWidth: availableWidth

            ColumnLayout {
                width: parent.width
                spacing: 0

                ProfileRow {
                    Layout.fillWidth: true
                    visible: hub.selfId !== ""
                    kandroId: hub.selfId
                    onClicked: hub.push(profilePage, { kandroId: hub.selfId })
                }
                Rectangle {
                    Layout.fillWidth: true
                    Layout.topMargin: 6
                    Layout.bottomMargin: 6
                    visible: hub.selfId !== ""
                    height: 1
                    color: AppPalette.gray4
                }

                HubRow {
                    objectName: "settings.connect"
                    Layout.fillWidth: true
                    title: qsTr("Connect")
                    symbolName: "bolt.fill"
                    detail: hub.connected ? qsTr("Connected") : qsTr("Not connected")
                    detailColor: hub.connected ? "green" : AppPalette.secondaryText
                    onClicked: hub.push(connectPage)
                }
                HubRow {
                    objectName: "settings.devices"
                    Layout.fillWidth: true
                    enabled: hub.connected
                    title: qsTr("Devices")
                    symbolName: "laptopcomputer.and.iphone"
                    onClicked: hub.push(devicesPage)
                }
                HubRow {
                    objectName: "settings.appearance"
                    Layout.fillWidth: true
                    title: qsTr("Appearance")
                    symbolName: "circle.lefthalf.filled"
                    onClicked: hub.push(appearancePage)
                }
                HubRow {
                    objectName: "settings.reactions"
                    Layout.fillWidth: true
                    title: qsTr("Reactions")
                    symbolName: "face.smiling"
                    onClicked: hub.push(reactionsPage)
                }
                HubRow {
                    objectName: "settings.privacy"
                    Layout.fillWidth: true
                    title: qsTr("Privacy")
                    symbolName: "hand.raised.fill"
                    onClicked: hub.push(privacyPage)
                }
                // The chat backup, on its own row until the privacy page
                // that holds it arrives.
                HubRow {
                    objectName: "settings.chatBackup"
                    Layout.fillWidth: true
                    title: qsTr("Chat Backup")
                    symbolName: "lock.shield"
                    onClicked: hub.push(chatBackupPage)
                }
                // The block list, on its own row until the privacy page
                // that holds it arrives.
                HubRow {
                    objectName: "settings.blocked"
                    Layout.fillWidth: true
                    title: qsTr("Blocked")
                    symbolName: "hand.raised"
                    onClicked: hub.blockedRequested()
                }
                HubRow {
                    objectName: "settings.dataStorage"
                    Layout.fillWidth: true
                    title: qsTr("Data and Storage")
                    symbolName: "externaldrive.fill"
                    onClicked: hub.push(dataStoragePage)
                }
                HubRow {
                    objectName: "settings.sounds"
                    Layout.fillWidth: true
                    title: qsTr("Sounds")
                    symbolName: "speaker.wave.2.fill"
                    onClicked: hub.push(soundsPage)
                }
                HubRow {
                    objectName: "settings.voiceToText"
                    Layout.fillWidth: true
                    title: qsTr("Voice to Text")
                    symbolName: "text.quote"
                    onClicked: hub.push(voiceToTextPage)
                }
                HubRow {
                    objectName: "settings.media"
                    Layout.fillWidth: true
                    title: qsTr("Microphone and Camera")
                    symbolName: "mic.fill"
                    onClicked: hub.push(mediaPage)
                }
                HubRow {
                    objectName: "settings.diagnostics"
                    Layout.fillWidth: true
                    title: qsTr("Diagnostics")
                    symbolName: "wrench.and.screwdriver"
                    onClicked: hub.diagnosticsRequested()
                }
                HubRow {
                    objectName: "settings.logs"
                    Layout.fillWidth: true
                    title: qsTr("Logs")
                    symbolName: "list.bullet"
                    onClicked: hub.logsRequested()
                }
                HubRow {
                    objectName: "settings.language"
                    Layout.fillWidth: true
                    title: qsTr("Language")
                    symbolName: "globe"
                    onClicked: hub.push(languagePage)
                }
                HubRow {
                    objectName: "settings.contactUs"
                    Layout.fillWidth: true
                    title: qsTr("Contact Us")
                    symbolName: "envelope.fill"
                    onClicked: hub.push(contactUsPage)
                }
                HubRow {
                    objectName: "settings.about"
                    Layout.fillWidth: true
                    title: qsTr("About")
                    symbolName: "info.circle"
                    opensPage: false
                    onClicked: AboutInfo.show()
                }
            }
        }
    }
}
