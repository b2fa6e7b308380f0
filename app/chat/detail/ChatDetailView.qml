import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Kandro.Messages
import Kandro.MessageRows
import Kandro.Composer
import Kandro.ChatDetail
import Kandro.Ui
import Kandro.Library
import Kandro.Settings
import Kandro.Encryption
import Kandro.Groups
import Kandro.ChatSettings
import Kandro.Notes
import Kandro.Speech

// The open chat: a header with the chat's title, the message column (the
// message list over the chat's rows, paged from the bottom) and the area
// under it with the composer or the notice of a closed room.
//
// One view is made per chat; the root window makes a new one when another
// chat is selected, so every piece of screen state starts fresh.
Item {
    id: view

    required property var chatViewModel
    required property var appViewModel
    // The app's `NoteServices` (voice player and chain), or null.
    property QtObject notes: null
    required property string chatId

    // At the end of a note the next downloaded voice or video note of this
    // chat plays.
    NoteChainFollower {
        notes: view.notes
        rows: messages
    }
    // The video note enlarged over the chat, if any.
    VideoNoteFocus {
        id: videoFocus
    }

    // What the file and media bubbles read of transfers and ask of them.
    FileTransfers {
        id: fileTransfers
        services: MessageRowsServices
        chatViewModel: view.chatViewModel
    }
    // The signed-in surface the report rows of the group screens and the
    // settings sheet send with.
    property QtObject reportSurface: null
    // Starts a call from the settings sheet: (peer id, room id, "audio" or
    // "video"); the room id is the chat's id in upper-case text. Null: the
    // sheet only closes.
    property var onCallInvite: null

    // The screen asks to be closed: its chat was deleted.
    signal dismissed

    readonly property alias screenState: screenState
    readonly property alias listModel: messages
    readonly property alias messageList: messageColumn.list
    // The report sheet while one is shown, else null.
    readonly property alias reportSheet: reportLoader.item
    // The edit sheet while one is shown, else null.
    readonly property alias editSheet: editLoader.item
    // The post composer's draft and hooks, and its sheet while shown.
    readonly property alias postComposerHost: postComposerHost
    readonly property alias postComposer: postComposerLoader.item
    // The crop sheets and the safety code sheet are made the first time they
    // are asked for; null until then.
    readonly property alias postCropSheet: postCropSheet.item
    readonly property alias reactionSheet: reactionLoader.item
    readonly property alias draftCropSheet: draftCropSheet.item
    readonly property alias forwardSheet: forwardLoader.item
    readonly property alias gifForwardSheet: gifForwardLoader.item
    readonly property alias header: header
    readonly property alias verifyPrompts: verifyPrompts
    readonly property alias safetyCodeSheet: safetyCodeSheet.item
    readonly property alias confirmations: confirmations
    readonly property alias banners: banners
    readonly property alias chatSettingsSheet: chatSettingsSheet
    readonly property alias groupInfoSheet: groupInfoSheet
    readonly property alias contactSheet: contactSheet
    readonly property bool isDirect: screenState.kind === "direct"

    objectName: "chatDetail"

    // A link to a group invitation opens the join screen; only http and
    // https links go to the system's browser, other schemes (file:, custom
    // handlers) are never handed on.
    function openLink(url) {
        if (screenState.rowActions.isGroupLink(url)) {
            joinGroupSheet.link = url;
            joinGroupSheet.open();
        } else if (screenState.rowActions.opensExternally(url)) {
            Qt.openUrlExternally(url);
        }
    }

    // Whether the peer's encryption was verified, following the verify store.
    property bool peerVerified: false
    function readVerified() {
        peerVerified = isDirect && screenState.peerId !== "" && E2EEVerifyStore.isVerified(screenState.peerId);
    }
    Connections {
        target: E2EEVerifyStore
        function onVerifiedChanged() {
            view.readVerified();
        }
    }
    Connections {
        target: screenState
        function onChatChanged() {
            view.readVerified();
        }
        function onDismissRequested() {
            view.dismissed();
        }
    }
    Connections {
        target: screenState.confirmations
        function onCallInviteRequested(peer, room, kind) {
            if (view.onCallInvite)
                view.onCallInvite(peer, room, kind);
        }
    }

    ChatDetailState {
        id: screenState
        services: ChatDetailServices
        chatViewModel: view.chatViewModel
        appViewModel: view.appViewModel
        chatId: view.chatId
    }

    // The rows follow the chat's stored messages and the view model's live
    // rows by themselves; the screen only tells the model where the list is.
    MessageListModel {
        id: messages
        chatViewModel: view.chatViewModel
        appViewModel: view.appViewModel
        chatId: view.chatId
        atEnd: screenState.list.endInSight
    }

    Component.onCompleted: {
        screenState.composer.isInputFocused = true;
        screenState.open();
        messageColumn.openAtNewest();
        readVerified();
    }

    // Coming back from the background marks the chat read and logs the rows
    // shown; going there stops the activity signals to the peer. X11 and
    // Wayland rarely tell a hidden application apart, so a minimised window
    // counts as in the background.
    Connections {
        target: Qt.application
        function onStateChanged() {
            if (Qt.application.state === Qt.ApplicationActive)
                screenState.updates.applicationActivated();
        }
    }
    property bool inBackground: Window.window !== null && Window.window.visibility === Window.Minimized
    onInBackgroundChanged: {
        if (inBackground)
            screenState.updates.wentToBackground();
        else
            screenState.updates.returnedToScreen(messages.count);
    }
    Component.onDestruction: screenState.leave()

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        ChatDetailHeader {
            id: header
            Layout.fillWidth: true
            appViewModel: view.appViewModel
            title: screenState.header.headerTitle
            peerId: screenState.peerId
            deleted: screenState.header.peerDeleted
            direct: view.isDirect && screenState.peerId !== ""
            onVerifyRequested: E2EEVerifyStore.start(screenState.peerId)
            onSafetyCodeRequested: safetyCodeSheet.make().open()
            room: screenState.kind === "group" || screenState.kind === "channel"
            roomLine: screenState.header.roomLine
            encrypted: screenState.header.headerEncrypted
            verified: view.isDirect && view.peerVerified && !screenState.header.peerDeleted
            canVerify: view.isDirect && screenState.header.headerActions
            typingName: id => screenState.header.typingName(id)
            selecting: screenState.selection.isSelecting
            onInfoRequested: screenState.confirmations.openChatInfo()
            onCancelSelectionRequested: screenState.selection.cancelSelection()
        }

        ChatBanners {
            id: banners
            Layout.fillWidth: true
            notices: screenState.notices
        }

        // A chat whose stored messages could not be read is not shown as an
        // empty chat: the store's reason stays on screen above the list.
        Pane {
            objectName: "historyReadError"
            Layout.fillWidth: true
            visible: messages.historyReadError !== ""
            padding: 10
            background: Rectangle {
                color: AppPalette.gray6
            }
            ColumnLayout {
                width: parent.width
                spacing: 2
                Label {
                    Layout.fillWidth: true
                    font.bold: true
                    wrapMode: Text.WordWrap
                    text: qsTr("The history of this chat could not be read")
                }
                Label {
                    Layout.fillWidth: true
                    wrapMode: Text.WordWrap
                    color: AppPalette.secondaryText
                    text: messages.historyReadError
                }
            }
        }

        // The chat's wallpaper behind the message list.
        Item {
            Layout.fillWidth: true
            Layout.fillHeight: true

            WallpaperLayer {
                id: wallpaperLayer
                objectName: "chatDetail.wallpaper"
                anchors.fill: parent
                chat: view.chatId.toUpperCase()
                wallpaperId: screenState.list.wallpaper
                onResolved: id => screenState.list.wallpaper = id
            }

            MessageColumn {
                id: messageColumn
                anchors.fill: parent
                screenState: screenState
                listModel: messages
                transfers: fileTransfers
                notes: view.notes
                videoFocus: videoFocus
                ownBubbleColor: wallpaperLayer.ownBubbleTint
                openLink: url => view.openLink(url)
                onReportRequested: message => {
                    // A message deleted in the meantime opens no sheet.
                    const subject = screenState.rowActions.reportSubject(String(message.id || ""));
                    if (subject.target === undefined)
                        return;
                    reportLoader.active = false;
                    reportLoader.subject = subject;
                    reportLoader.active = true;
                }
                onReactionPickerRequested: wireId => {
                    reactionLoader.active = false;
                    reactionLoader.target = wireId;
                    reactionLoader.active = true;
                }
            }
        }

        // The quote the next message carries, with the way to drop it; out
        // of the way while a note is recorded.
        QuoteComposerBar {
            Layout.fillWidth: true
            visible: screenState.composer.quote.hasPendingQuote && screenState.capabilities.composerAllowed && bottomArea.recorderIdle
            lines: screenState.composer.quote.pendingQuoteLines
            more: screenState.composer.quote.pendingQuoteMore
            onCleared: screenState.composer.quote.dropPendingQuote()
        }

        // Made at the first selection.
        KeptLoader {
            Layout.fillWidth: true
            visible: screenState.selection.isSelecting
            wanted: screenState.selection.isSelecting
            sourceComponent: SelectionBar {
                selection: screenState.selection
            }
        }

        BottomArea {
            id: bottomArea
            Layout.fillWidth: true
            // The selection bar stands in its place while selecting.
            visible: !screenState.selection.isSelecting && hasContent
            screenState: screenState
            draft: screenState.composer.draft
            chatViewModel: view.chatViewModel
            notes: view.notes
            recordingLayer: view
            postComposerShown: postComposerHost.showPostComposer
            onEditLatestRequested: screenState.composer.editing.editLastMessage(messages)
            onWritePostRequested: postComposerHost.openPostComposer()
            onDraftCropRequested: index => {
                const sheet = draftCropSheet.make();
                sheet.files = screenState.composer.draft.draftEntries();
                sheet.request(sheet.files[index]);
            }
        }
    }

    // Files dragged onto the open chat: pictures and videos go out as media,
    // other files as files. Refused while disconnected and in chats that take
    // no messages.
    DropArea {
        objectName: "chatDetail.drop"
        anchors.fill: parent
        onEntered: drag => {
            drag.accepted = drag.hasUrls && screenState.composer.draft.acceptsDrops;
        }
        onDropped: drop => {
            if (!drop.hasUrls || !screenState.composer.draft.acceptsDrops)
                return;
            drop.acceptProposedAction();
            screenState.composer.draft.dropFiles(drop.urls);
        }
    }

    // The key checks of a one-to-one chat: the prompts follow the peer's
    // verification run; the safety code opens from the header's menu.
    E2EEVerifyPrompts {
        id: verifyPrompts
        peer: screenState.peerId
        title: screenState.header.title
        active: view.isDirect && screenState.peerId !== ""
    }
    // The information screen of a group or channel, fresh each time it
    // opens.
    LargeSheet {
        id: groupInfoSheet
        objectName: "chatDetail.groupInfoSheet"
        padding: 0
        closePolicy: Popup.CloseOnEscape
        readonly property bool shown: screenState.confirmations.showGroupInfo
        onShownChanged: {
            if (shown && !visible)
                open();
            else if (!shown && visible)
                close();
        }
        onClosed: {
            screenState.confirmations.showGroupInfo = false;
            wallpaperLayer.resolve();
            Qt.callLater(() => {
                if (groupInfoSheet && !groupInfoSheet.visible)
                    groupInfoLoader.active = false;
            });
        }
        onAboutToShow: {
            groupInfoLoader.active = true;
            groupInfoLoader.load(groupInfoScreen, {
                appViewModel: view.appViewModel,
                chatViewModel: view.chatViewModel,
                reportSurface: view.reportSurface,
                chatId: view.chatId
            });
        }
        contentItem: ScreenLoader {
            id: groupInfoLoader
            objectName: "chatDetail.groupInfo"
            active: false
        }
        Component {
            id: groupInfoScreen
            GroupInfoView {
                appViewModel: (parent as ScreenLoader).initial.appViewModel
                chatViewModel: (parent as ScreenLoader).initial.chatViewModel
                reportSurface: (parent as ScreenLoader).initial.reportSurface
                chatId: (parent as ScreenLoader).initial.chatId
            }
        }
        Connections {
            target: groupInfoLoader.item
            ignoreUnknownSignals: true
            function onDismissed() {
                groupInfoSheet.close();
            }
            // A pick is written before it is announced, and every settings
            // object of the process sees it at once.
            function onWallpaperChosen() {
                wallpaperLayer.resolve();
            }
        }
    }

    // The join screen for an invitation link of a message, fresh each time
    // it opens like the information screen.
    LargeSheet {
        id: joinGroupSheet
        property string link: ""
        objectName: "chatDetail.joinGroupSheet"
        padding: 0
        closePolicy: Popup.CloseOnEscape
        onClosed: {
            if (joinGroupLoader.item)
                joinGroupLoader.item.disappear();
            Qt.callLater(() => {
                if (joinGroupSheet && !joinGroupSheet.visible)
                    joinGroupLoader.active = false;
            });
        }
        onAboutToShow: {
            joinGroupLoader.active = true;
            joinGroupLoader.load(joinGroupScreen, {
                appViewModel: view.appViewModel,
                initialLink: joinGroupSheet.link
            });
        }
        contentItem: ScreenLoader {
            id: joinGroupLoader
            objectName: "chatDetail.joinGroup"
            active: false
        }
        Component {
            id: joinGroupScreen
            JoinGroupView {
                appViewModel: (parent as ScreenLoader).initial.appViewModel
                initialLink: (parent as ScreenLoader).initial.initialLink
            }
        }
        Connections {
            target: joinGroupLoader.item
            ignoreUnknownSignals: true
            function onDismissed() {
                joinGroupSheet.close();
            }
        }
    }

    // The settings of the chat, fresh each time it opens; its actions close
    // it first and then raise their confirmation.
    LargeSheet {
        id: chatSettingsSheet
        objectName: "chatDetail.chatSettingsSheet"
        padding: 0
        implicitWidth: 560
        implicitHeight: 760
        closePolicy: Popup.CloseOnEscape
        readonly property bool shown: screenState.confirmations.showChatSettings
        onShownChanged: {
            if (shown && !visible)
                open();
            else if (!shown && visible)
                close();
        }
        onClosed: {
            screenState.confirmations.showChatSettings = false;
            wallpaperLayer.resolve();
        }
        contentItem: Loader {
            id: chatSettingsLoader
            objectName: "chatDetail.chatSettings"
            active: chatSettingsSheet.visible
            sourceComponent: ChatSettingsView {
                chatViewModel: view.chatViewModel
                notes: view.notes
                appViewModel: view.appViewModel
                reportSurface: view.reportSurface
                chatId: view.chatId
                connected: screenState.capabilities.connected
                peerDeleted: screenState.header.peerDeleted
                onDismissed: chatSettingsSheet.close()
                onStartCall: kind => screenState.confirmations.settingsStartCall(kind)
                onClearMyHistory: screenState.confirmations.settingsClearMine()
                onClearHistoryForBoth: screenState.confirmations.settingsClearBoth()
                onDeleteChat: screenState.confirmations.settingsDeleteChat()
                // After the pick has been written.
                onWallpaperChosen: Qt.callLater(wallpaperLayer.resolve)
            }
        }
    }

    // "Add Contact" of the unknown-sender banner: the editor with the peer's
    // id; once saved the chat is linked and the banner goes.
    ContactEditorSheet {
        id: contactSheet
        objectName: "chatDetail.contactSheet"
        appViewModel: view.appViewModel
        chatViewModel: view.chatViewModel
        peerId: screenState.peerId
        readonly property bool shown: screenState.notices.showCreateContactSheet
        onShownChanged: {
            if (shown && !visible)
                open();
            else if (!shown && visible)
                close();
        }
        onClosed: screenState.notices.showCreateContactSheet = false
    }

    ChatConfirmations {
        id: confirmations
        screenState: screenState
    }

    KeptLoader {
        id: safetyCodeSheet
        sourceComponent: E2EESafetyCodeSheet {
            peer: screenState.peerId
            chatTitle: screenState.header.title
        }
    }

    // The edit sheet, made anew for each message edited; it is shown while
    // the screen has a message to edit.
    Loader {
        id: editLoader
        active: screenState.composer.editing.editingMessage.id !== undefined
        sourceComponent: EditMessageSheet {
            message: screenState.composer.editing.editingMessage
            connected: screenState.capabilities.connected
            onSave: (id, text, entities, files, withFiles) => screenState.composer.editing.saveEdit(id, text, entities, files, withFiles)
            Component.onCompleted: open()
            // The composer takes the keyboard back.
            onDismissed: Qt.callLater(() => {
                screenState.composer.editing.endEdit();
                screenState.composer.isInputFocused = true;
            })
        }
    }

    // The post composer, made anew each time it opens; the draft stays with
    // the host, and closing hands the sheet's text back to the composer.
    PostComposerHost {
        id: postComposerHost
        screenState: screenState
    }
    Loader {
        id: postComposerLoader
        active: postComposerHost.showPostComposer
        sourceComponent: PostComposerSheet {
            host: postComposerHost
            Component.onCompleted: open()
            onCropRequested: file => postCropSheet.make().request(file)
            onDismissed: Qt.callLater(() => {
                postComposerHost.postComposerDismissed();
                screenState.composer.isInputFocused = true;
            })
        }
    }

    // Crops a picture of the composer's draft; "Done" replaces its entry.
    KeptLoader {
        id: draftCropSheet
        sourceComponent: PostCropSheet {
            z: 10
            onFilesEdited: files => screenState.composer.draft.replaceDraftEntries(files)
        }
    }

    // Any emoji as a reaction to the message the "+" was chosen for, made
    // anew each time; every way out drops it with its target.
    Loader {
        id: reactionLoader
        property string target
        active: false
        sourceComponent: ReactionEmojiSheet {
            onPicked: emoji => screenState.rowActions.react(emoji, reactionLoader.target)
            Component.onCompleted: open()
            onClosed: Qt.callLater(() => {
                reactionLoader.active = false;
                reactionLoader.target = "";
            })
        }
    }

    // Crops a draft picture of the post composer; "Done" replaces the draft.
    KeptLoader {
        id: postCropSheet
        sourceComponent: PostCropSheet {
            z: 10
            files: postComposerHost.files
            onFilesEdited: files => postComposerHost.files = files
        }
    }

    // The forward sheet, made anew each time messages are forwarded.
    Loader {
        id: forwardLoader
        objectName: "chatDetail.forwardSheet"
        active: screenState.selection.showForwardSheet
        sourceComponent: ForwardMessageView {
            appViewModel: view.appViewModel
            chatViewModel: view.chatViewModel
            excludingPeerKandroId: screenState.peerId
            onPick: id => screenState.selection.forwardSelected(id)
            Component.onCompleted: open()
            onDismissed: Qt.callLater(() => screenState.selection.dismissForwardSheet())
        }
    }

    // The GIF chosen for forwarding in the media picker goes to the chat
    // picked here; no chat is left out, the open one included.
    Loader {
        id: gifForwardLoader
        objectName: "chatDetail.gifForwardSheet"
        active: screenState.gifForward.gifToForward !== ""
        sourceComponent: ForwardMessageView {
            appViewModel: view.appViewModel
            chatViewModel: view.chatViewModel
            excludingPeerKandroId: ""
            onPick: id => screenState.gifForward.forwardGIF(id)
            Component.onCompleted: open()
            onDismissed: Qt.callLater(() => screenState.gifForward.dismissGifForward())
        }
    }

    // A new sheet for each report of a message, on the subject the screen
    // made from the stored message; leaving is offered in a group or channel.
    Loader {
        id: reportLoader
        property var subject: ({})
        active: false
        sourceComponent: ReportSheet {
            target: reportLoader.subject.target || "message"
            user: reportLoader.subject.user || ""
            room: reportLoader.subject.room || ""
            messageId: reportLoader.subject.messageId || ""
            leaveAction: reportLoader.subject.canLeave === true ? (() => screenState.rowActions.leaveAfterReport()) : null
            Component.onCompleted: open()
            onDismissed: Qt.callLater(() => {
                reportLoader.active = false;
                reportLoader.subject = {};
            })
        }
    }

    FocusedVideoNoteOverlay {
        anchors.fill: parent
        z: 10
        noteFocus: videoFocus
        notes: view.notes
    }

    // The add-language sheet of the notes' transcripts, over the chat.
    TranscriptLanguageSheet {}
}
