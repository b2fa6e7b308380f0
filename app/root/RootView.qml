import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Kandro.Account
import Kandro.Calls
import Kandro.ChatDetail
import Kandro.Contacts
import Kandro.Diagnostics
import Kandro.Encryption
import Kandro.Recovery
import Kandro.Registration
import Kandro.Root
import Kandro.Ui
import Kandro.MediaView

// The main window's content: the two-column split (the selected tab's list
// above the tab bar, and the open chat or a placeholder), the media viewer
// and call overlay layers, the account sheets, the terms gate and the
// connection alerts.
Item {
    id: rootView

    required property ChatSurface chatVM
    required property AppSurface appVM
    required property CallSurface callVM
    // The real chat view model and app state behind the surfaces, for the
    // open chat's screen; null where the surfaces are stand-ins.
    property QtObject chatViewModel: null
    property QtObject appViewModel: null
    // The app's voice player and play-next chain (`NoteServices`); null
    // offers no recording in the chat screens.
    property QtObject notes: null
    property int activityLineCount: 0
    // Off in tests that drive the start-up themselves.
    property bool runsStartUp: true
    readonly property alias model: rootModel
    // The layers over the window's content that hold its keyboard while
    // they show (for the window's `ModalFocus`).
    readonly property var modalLayers: [mediaViewerLayer, callOverlayLayer]
    // Whether a screen may offer to start a call: connected, and no call
    // ringing, being placed or running.
    readonly property bool canStartCall: !!chatVM && chatVM.connected
                                         && (!callVM || callVM.state === CallSurface.Idle
                                             || callVM.state === CallSurface.Ended)

    // The prompts that come up over the window by themselves, one at a time:
    // the account sheets and the terms gate in this order, then the
    // encryption prompts. The one in front stays until it is done, the others
    // wait their turn; nothing opens over the terms gate. Only the encryption
    // prompts give way to one of the others that comes while they show: they
    // keep what they hold and come back afterwards.
    readonly property var wantedPrompts: [
        rootModel.sheets.showRegistration ? "registration" : "",
        appVM && appVM.termsPending ? "terms" : "",
        rootModel.sheets.showAbout ? "about" : "",
        rootModel.sheets.showEmailChangeConfirm ? "emailChange" : "",
        rootModel.sheets.showRecovery ? "recovery" : "",
        encryptionPrompts.item && encryptionPrompts.item.wanted ? "encryption" : ""
    ].filter(name => name !== "")
    property string frontPrompt: ""
    onWantedPromptsChanged: arrangePrompts()
    function arrangePrompts() {
        if (wantedPrompts.indexOf(frontPrompt) >= 0 && (frontPrompt !== "encryption"
                                                         || wantedPrompts.length === 1))
            return;
        frontPrompt = wantedPrompts.length > 0 ? wantedPrompts[0] : "";
    }

    signal callWindowRequested
    // A clicked notification opened a chat: the main window comes up.
    signal windowRequested
    // A call rings here: the window shows it, without taking the keyboard.
    signal callRinging

    objectName: "rootView"

    RootViewModel {
        id: rootModel
        services: RootServices
        chatVM: rootView.chatVM
        appVM: rootView.appVM
        callVM: rootView.callVM
        onCallWindowRequested: rootView.callWindowRequested()
        onWindowRequested: rootView.windowRequested()
        onCallRinging: rootView.callRinging()
    }

    Component.onCompleted: {
        arrangePrompts();
        AppPalette.applyAppTheme();
        if (runsStartUp)
            rootModel.startUp();
    }

    Connections {
        target: Qt.application
        function onStateChanged() {
            rootModel.handleActivation(Qt.application.state === Qt.ApplicationActive);
            rootModel.handleApplicationState(Qt.application.state);
        }
    }

    SplitView {
        id: split
        objectName: "root.split"
        anchors.fill: parent
        orientation: Qt.Horizontal

        Item {
            id: sidebar
            objectName: "root.sidebar"
            SplitView.minimumWidth: 300
            SplitView.preferredWidth: 340
            SplitView.maximumWidth: 460

            Loader {
                id: tabContent
                objectName: "root.tabContent"
                anchors.top: parent.top
                anchors.left: parent.left
                anchors.right: parent.right
                anchors.bottom: tabBar.top
                sourceComponent: {
                    switch (rootModel.selectedTab) {
                    case RootViewModel.Contacts:
                        return contactsColumn;
                    case RootViewModel.Chats:
                        return chatsColumn;
                    case RootViewModel.Calls:
                        return callsColumn;
                    default:
                        return settingsColumn;
                    }
                }
            }

            TabBarView {
                id: tabBar
                objectName: "root.tabBar"
                anchors.left: parent.left
                anchors.right: parent.right
                anchors.bottom: parent.bottom
                model: rootModel
            }
        }

        Rectangle {
            objectName: "root.detail"
            SplitView.fillWidth: true
            SplitView.minimumWidth: 300
            color: AppPalette.dark ? "#1e1e1e" : "#ffffff"

            // The open chat: a new screen for each selected chat, so that no
            // state of one chat carries over to the next. It needs the real
            // view models; with stand-ins the pane says what is missing.
            ScreenLoader {
                id: chatScreen

                readonly property bool canShow: rootView.chatViewModel !== null
                                                && rootView.appViewModel !== null
                property string shownChatId: ""

                function follow() {
                    const id = rootModel.hasOpenChat && canShow ? rootModel.selectedChatId : "";
                    if (id === shownChatId)
                        return;
                    shownChatId = id;
                    sourceComponent = null;
                    if (id !== "")
                        load(chatDetailScreen, {
                            chatViewModel: rootView.chatViewModel,
                            appViewModel: rootView.appViewModel,
                            notes: rootView.notes,
                            reportSurface: rootModel.chatVM,
                            chatId: id,
                            onCallInvite: (peer, room, kind) => rootModel.startCallFromChat(peer, room, kind)
                        });
                }

                Component {
                    id: chatDetailScreen
                    ChatDetailView {
                        chatViewModel: (parent as ScreenLoader).initial.chatViewModel
                        appViewModel: (parent as ScreenLoader).initial.appViewModel
                        notes: (parent as ScreenLoader).initial.notes
                        reportSurface: (parent as ScreenLoader).initial.reportSurface
                        chatId: (parent as ScreenLoader).initial.chatId
                        // A function, not a handler: set as the screen is made.
                        Component.onCompleted: onCallInvite = (parent as ScreenLoader).initial.onCallInvite
                    }
                }

                objectName: "detail.chatScreen"
                anchors.fill: parent
                visible: status === Loader.Ready
                Component.onCompleted: follow()
                onCanShowChanged: follow()
                // The screen closes itself when its chat is deleted.
                Connections {
                    target: chatScreen.item
                    ignoreUnknownSignals: true
                    function onDismissed() {
                        rootModel.selectedChatId = "";
                    }
                }
                Connections {
                    target: rootModel
                    function onSelectedChatIdChanged() {
                        chatScreen.follow();
                    }
                    function onOpenChatChanged() {
                        chatScreen.follow();
                    }
                }
            }

            UnavailableScreen {
                objectName: "detail.chat"
                anchors.fill: parent
                visible: rootModel.hasOpenChat && !chatScreen.canShow
                background: Item {}
                title: rootModel.openChatTitle
                message: qsTr("Opening a conversation is not part of this version yet.")
            }

            NoChatPlaceholder {
                objectName: "detail.placeholder"
                anchors.centerIn: parent
                shown: !rootModel.hasOpenChat
            }
        }
    }

    Component {
        id: contactsColumn
        Item {
            // Without the real app state the placeholder stays.
            Loader {
                anchors.fill: parent
                active: rootView.appViewModel !== null
                sourceComponent: Component {
                    ContactsColumn {}
                }
                onLoaded: {
                    item.appViewModel = Qt.binding(() => rootView.appViewModel);
                    item.chatViewModel = Qt.binding(() => rootView.chatViewModel);
                    item.reportSurface = Qt.binding(() => rootModel.chatVM);
                    item.canCall = Qt.binding(() => rootView.canStartCall);
                    item.callRequested.connect((peerId, roomId, kind) => {
                        if (rootView.callVM)
                            rootView.callVM.startCall(peerId, roomId, kind);
                    });
                }
            }
            PlaceholderColumn {
                objectName: "column.contacts"
                anchors.fill: parent
                visible: rootView.appViewModel === null
                title: qsTr("Contacts")
                symbolName: "person.2"
                message: qsTr("The contact list is not part of this version yet.")
            }
        }
    }
    Component {
        id: chatsColumn
        ChatsColumn {
            objectName: "column.chats"
            model: rootModel
            appViewModel: rootView.appViewModel
            chatViewModel: rootView.chatViewModel
            notes: rootView.notes
        }
    }
    Component {
        id: callsColumn
        Item {
            // The call history; without the real app state the placeholder
            // stays.
            Loader {
                id: callHistory
                anchors.fill: parent
                active: rootView.appViewModel !== null
                sourceComponent: Component {
                    CallHistoryView {}
                }
                onLoaded: {
                    item.appViewModel = Qt.binding(() => rootView.appViewModel);
                    item.connected = Qt.binding(() => rootView.chatVM.connected);
                    item.callVM = Qt.binding(() => rootView.callVM);
                    item.callsSeen.connect(rootModel.counts.refreshMissedCalls);
                }
            }
            PlaceholderColumn {
                objectName: "column.calls"
                anchors.fill: parent
                visible: callHistory.status !== Loader.Ready
                title: qsTr("Calls")
                symbolName: "phone"
                message: qsTr("The call history is not part of this version yet.")
            }
        }
    }
    Component {
        id: settingsColumn
        SettingsColumn {
            objectName: "column.settings"
            model: rootModel
            activityLineCount: rootView.activityLineCount
            onDiagnosticsRequested: diagnosticsSheet.open()
            onLogsRequested: logsSheet.open()
            onBlockedRequested: blockedSheet.open()
        }
    }

    // The media viewer layer, above the navigation and below the call
    // overlay: a new viewer for each file opened, so that no turn or zoom
    // carries over. While a file is viewed it holds the keyboard (the
    // window's focus keeper takes it as a layer); fading out it takes none.
    FocusScope {
        id: mediaViewerLayer
        objectName: "root.mediaViewer"
        anchors.fill: parent
        z: 9
        visible: opacity > 0
        enabled: rootModel.mediaViewer.hasViewed
        opacity: rootModel.mediaViewer.hasViewed ? 1 : 0
        Behavior on opacity {
            NumberAnimation {
                duration: 150
                easing.type: Easing.OutQuad
            }
        }
        Loader {
            id: viewerLoader
            anchors.fill: parent
            active: rootModel.mediaViewer.hasViewed
            focus: active
            sourceComponent: MediaViewer {
                path: rootModel.mediaViewer.viewedPath
                isVideo: rootModel.mediaViewer.viewedIsVideo
                loops: rootModel.mediaViewer.viewedLoops
                onCloseRequested: rootModel.mediaViewer.closeMediaViewer()
            }
        }
    }

    // The ringing-call or call-ended overlay; while shown it holds the
    // keyboard like the media viewer.
    FocusScope {
        id: callOverlayLayer
        objectName: "root.callOverlay"
        anchors.fill: parent
        z: 10
        opacity: rootModel.callOverlay.shown ? 1 : 0
        enabled: rootModel.callOverlay.shown
        visible: rootModel.callOverlay.shown
        Rectangle {
            anchors.fill: parent
            color: "#b0000000"
        }
        // The call screens' overlays; the plain pane below stands in without
        // the real app state.
        Loader {
            id: callScreenOverlay
            objectName: "callOverlay.screen"
            anchors.fill: parent
            focus: true
            active: rootView.appViewModel !== null && rootModel.callOverlay.shown
            sourceComponent: rootModel.callOverlay.kind === "incoming" ? incomingCallOverlay
                                                                      : callEndedOverlay
            onLoaded: item.callVM = Qt.binding(() => rootView.callVM)
            Component {
                id: incomingCallOverlay
                IncomingCallOverlay {}
            }
            Component {
                id: callEndedOverlay
                CallEndedOverlay {}
            }
        }
        Pane {
            visible: callScreenOverlay.status !== Loader.Ready
            anchors.centerIn: parent
            padding: 24
            ColumnLayout {
                spacing: 8
                Label {
                    objectName: "callOverlay.title"
                    Layout.alignment: Qt.AlignHCenter
                    font.bold: true
                    font.pointSize: 14
                    text: rootModel.callOverlay.kind === "incoming" ? qsTr("Incoming call")
                                                                    : qsTr("Call ended")
                }
                Label {
                    Layout.alignment: Qt.AlignHCenter
                    text: rootView.callVM ? (rootModel.callOverlay.kind === "incoming"
                                             ? rootView.callVM.peerId : rootView.callVM.endReason) : ""
                }
                RowLayout {
                    Layout.alignment: Qt.AlignHCenter
                    Layout.topMargin: 8
                    spacing: 12
                    visible: rootModel.callOverlay.kind === "incoming"
                    Button {
                        objectName: "callOverlay.decline"
                        text: qsTr("Decline")
                        onClicked: if (rootView.callVM) rootView.callVM.decline()
                    }
                    Button {
                        objectName: "callOverlay.answer"
                        text: qsTr("Answer")
                        highlighted: true
                        onClicked: if (rootView.callVM) rootView.callVM.answer()
                    }
                }
            }
        }
    }

    RegistrationView {
        objectName: "sheet.registration"
        shown: rootModel.sheets.showRegistration && rootView.frontPrompt === "registration"
        onDismissed: rootModel.sheets.showRegistration = false
        // Credentials are shown once: an account made earlier and left with
        // Close gives way to a fresh sign-up.
        onAboutToShow: if (registration.hasResult) registration.reset()
        vm: RegistrationViewModel {
            id: registration
            session: rootView.chatVM
            // A finished sign-up starts the next one afresh.
            onCompleted: Qt.callLater(registration.reset)
        }
        Connections {
            target: rootModel.sheets
            function onRegistrationRedeemRequested(token) {
                registration.redeem(token);
            }
        }
    }
    EmailChangeConfirmView {
        objectName: "sheet.emailChange"
        shown: rootModel.sheets.showEmailChangeConfirm && rootView.frontPrompt === "emailChange"
        onDismissed: rootModel.sheets.showEmailChangeConfirm = false
        vm: EmailChangeConfirmViewModel {
            id: emailChangeConfirm
        }
        Connections {
            target: rootModel.sheets
            // Each link starts afresh, whatever the last one ended with.
            function onEmailChangeRedeemRequested(token) {
                emailChangeConfirm.reset();
                emailChangeConfirm.redeem(token);
            }
        }
    }
    RecoveryView {
        id: recoverySheet
        objectName: "sheet.recovery"
        shown: rootModel.sheets.showRecovery && rootView.frontPrompt === "recovery"
        onDismissed: rootModel.sheets.showRecovery = false
        vm: RecoveryViewModel {
            id: recovery
            session: rootView.chatVM
        }
        Connections {
            target: rootModel.sheets
            // The forgot-password action starts afresh with the own user id.
            function onRecoveryRequested() {
                recovery.reset(rootView.chatVM ? rootView.chatVM.selfId : "", false);
            }
            // A recovery link: credentials still held give way to it.
            function onRecoveryRedeemRequested(token) {
                if (recovery.credentials.hasResult)
                    recovery.reset(rootView.chatVM ? rootView.chatVM.selfId : "", false);
                recovery.redeem(token);
            }
        }
    }
    RecoverySessionHold {
        recoveryVM: recovery
        session: rootView.chatVM
        shown: rootModel.sheets.showRecovery
        onOpenRequested: rootModel.sheets.showRecovery = true
    }
    // The diagnostics screens, made each time their sheet opens.
    LargeSheet {
        id: diagnosticsSheet
        objectName: "sheet.diagnostics"
        padding: 0
        standardButtons: Dialog.Close
        onAboutToShow: diagnosticsScreen.active = true
        onClosed: Qt.callLater(() => {
            if (!diagnosticsSheet.visible)
                diagnosticsScreen.active = false;
        })
        contentItem: Loader {
            id: diagnosticsScreen
            active: false
            sourceComponent: Component {
                DiagnosticView {}
            }
        }
    }
    LargeSheet {
        id: logsSheet
        objectName: "sheet.logs"
        padding: 0
        standardButtons: Dialog.Close
        onAboutToShow: logsScreen.active = true
        onClosed: Qt.callLater(() => {
            if (!logsSheet.visible)
                logsScreen.active = false;
        })
        contentItem: Loader {
            id: logsScreen
            active: false
            sourceComponent: Component {
                LogView {}
            }
            onLoaded: {
                item.vm = Qt.binding(() => rootView.chatViewModel);
                item.session = Qt.binding(() => rootView.chatVM);
            }
        }
    }
    // The blocked users, made each time their sheet opens.
    LargeSheet {
        id: blockedSheet
        objectName: "sheet.blocked"
        padding: 0
        onAboutToShow: blockedScreen.active = true
        onClosed: Qt.callLater(() => {
            if (!blockedSheet.visible)
                blockedScreen.active = false;
        })
        contentItem: Loader {
            id: blockedScreen
            active: false
            sourceComponent: Component {
                BlockedUsersView {}
            }
            onLoaded: item.dismissed.connect(blockedSheet.close)
        }
    }
    AboutView {
        objectName: "sheet.about"
        shown: rootModel.sheets.showAbout && rootView.frontPrompt === "about"
        onDismissed: rootModel.sheets.showAbout = false
    }
    TermsGateView {
        objectName: "sheet.terms"
        appVM: rootView.appVM
        held: rootView.frontPrompt !== "terms"
        documentView: Component {
            PolicyPageView { page: "terms" }
        }
        onSignOutRequested: rootModel.signOutFromTermsGate()
    }
    ConnectionAlerts {
        objectName: "root.alerts"
        chatVM: rootView.chatVM
    }
    // The encryption notice and the link sheet of a device that needs a link.
    Loader {
        id: encryptionPrompts
        objectName: "root.encryptionPrompts"
        anchors.fill: parent
        sourceComponent: Component {
            EncryptionPrompts {}
        }
        onLoaded: item.held = Qt.binding(() => (rootModel.callOverlay.shown
                                                && rootModel.callOverlay.kind === "incoming")
                                         || rootView.frontPrompt !== "encryption")
    }
}
