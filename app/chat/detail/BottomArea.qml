import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Kandro.ChatDetail
import Kandro.Composer
import Kandro.Encryption
import Kandro.Ui
import Kandro.Notes

// The area under the message list: the composer while allowed to write, with
// a line that says so while the connection is down (or, while this device
// still has to be linked, the bar that links it), the notice of a room the
// user no longer takes part in, or nothing.
Item {
    id: area

    required property QtObject screenState
    // The screen's attachments (`ChatDetailState.composer.draft`).
    required property ChatScreenDraft draft
    required property QtObject chatViewModel
    // The app's `NoteServices`, or null (recording without the shared player).
    property QtObject notes: null
    // Where the video note being recorded or previewed shows (the chat's
    // content); null: nowhere.
    property Item recordingLayer: null
    // The post composer edits the same draft while it is shown; the media
    // send sheet waits until it has closed.
    property bool postComposerShown: false

    // The Up arrow in the empty composer: the screen edits the newest own
    // message.
    signal editLatestRequested
    // The composer's write-post entry: the screen opens the post composer.
    signal writePostRequested
    // The chooser, the media send sheet and the oversized video's alert are
    // made the first time they are shown; null until then.
    readonly property alias attachmentChooser: chooser.item
    readonly property alias mediaSendSheet: sendSheet.item
    readonly property alias oversizedVideoAlert: oversizedAlert.item

    // A draft picture's crop was asked for (its index in `postDraft`).
    signal draftCropRequested(int index)

    objectName: "chatDetail.bottomArea"
    implicitHeight: loader.item ? loader.item.implicitHeight : 0
    readonly property bool hasContent: loader.item !== null
    // No voice or video note is being recorded or previewed.
    readonly property bool recorderIdle: loader.item === null || loader.item.recorderIdle !== false
    visible: hasContent

    Loader {
        id: loader
        anchors.left: parent.left
        anchors.right: parent.right
        sourceComponent: {
            if (area.screenState.capabilities.bottomArea === "bar") {
                switch (area.screenState.capabilities.bottomBar) {
                case "unblock":
                    return unblock;
                case "linkDevice":
                    return linkDevice;
                case "peerKeysGone":
                    return peerKeysGone;
                }
                return composer;
            }
            if (area.screenState.capabilities.bottomArea === "closedRoom")
                return closedRoom;
            if (area.screenState.capabilities.bottomArea === "deletedAccount")
                return deletedAccount;
            return null;
        }
    }

    Component {
        id: composer
        Item {
            implicitHeight: composerRow.implicitHeight + 20 + (draftStrip.visible ? draftStrip.implicitHeight : 0) + notConnected.height
            readonly property bool recorderIdle: noteRecorder.recorder === null || noteRecorder.recorder.phase === "idle"
            Rectangle {
                anchors.left: parent.left
                anchors.right: parent.right
                height: 1
                color: AppPalette.gray4
            }
            // While the connection is down the composer stays: what is
            // written now waits and goes out once the connection is back.
            Item {
                id: notConnected
                readonly property bool shown: !area.screenState.capabilities.connected
                anchors.left: parent.left
                anchors.right: parent.right
                anchors.top: parent.top
                anchors.topMargin: 1
                visible: shown
                height: shown ? notConnectedText.implicitHeight : 0
                Label {
                    id: notConnectedText
                    objectName: "chatDetail.notConnected"
                    Accessible.role: Accessible.StaticText
                    Accessible.name: text
                    Accessible.description: AccessibleIds.of(objectName)
                    width: parent.width
                    topPadding: 6
                    leftPadding: 12
                    rightPadding: 12
                    horizontalAlignment: Text.AlignHCenter
                    wrapMode: Text.Wrap
                    font.pointSize: 9
                    color: AppPalette.secondaryText
                    text: qsTr("Not connected. Messages you send wait and go out when the connection is back.")
                }
            }
            // This screen's voice and video note recorder; the app's one
            // player previews a recording and pauses while one is made.
            ComposerRecorder {
                id: noteRecorder
                chatViewModel: area.chatViewModel
                notes: area.notes
            }
            // While a note is being recorded the peer is told so.
            Item {
                readonly property var recorder: noteRecorder.recorder
                readonly property bool recording: recorder !== null && (recorder.phase === "recording" || recorder.phase === "recordingLocked")
                onRecordingChanged: area.screenState.composer.recordingChanged(recording, recorder ? recorder.kindRaw : "")
            }
            // Why a recording could not start or be made.
            RecordingAlert {
                recorder: noteRecorder.recorder
            }
            // The video note square over the chat, built at the chat's first
            // video note and kept while the chat is shown, so that the place
            // it was dragged to stays.
            Loader {
                readonly property var recorder: noteRecorder.recorder
                readonly property bool videoNoteStarted: recorder !== null && recorder.kindRaw !== "voice" && recorder.phase !== "idle"
                parent: area.recordingLayer
                visible: parent !== null
                anchors.fill: parent
                z: 5
                active: false
                onVideoNoteStartedChanged: {
                    if (videoNoteStarted)
                        active = true;
                }
                sourceComponent: VideoNoteOverlay {
                    recorder: noteRecorder.recorder
                }
            }
            // Draft files of a chat that takes posts rather than messages;
            // elsewhere the media send sheet shows them.
            PostDraftStrip {
                id: draftStrip
                anchors.left: parent.left
                anchors.right: parent.right
                anchors.top: notConnected.bottom
                visible: area.draft.postDraft.length > 0 && !area.screenState.capabilities.writable
                files: area.draft.postDraft
                offersSpoiler: !area.screenState.capabilities.isChannel
                onCropRequested: index => area.draftCropRequested(index)
                onSpoilerRequested: index => area.draft.toggleDraftSpoiler(index)
                onRemoveRequested: index => area.draft.removeDraftAt(index)
            }
            ComposerRow {
                id: composerRow
                anchors.fill: parent
                anchors.leftMargin: 12
                anchors.rightMargin: 12
                anchors.topMargin: 10 + (draftStrip.visible ? draftStrip.implicitHeight : 0) + notConnected.height
                anchors.bottomMargin: 10
                chatViewModel: area.chatViewModel
                connected: area.screenState.capabilities.connected
                chatKind: area.screenState.kind
                writable: area.screenState.capabilities.writable
                onTypingTextChanged: text => area.screenState.composer.composerTextChanged(text)
                onTypingEnded: area.screenState.composer.endTyping()
                // Sends go through the screen, which trims the text and
                // routes it by the kind of chat.
                sendAction: () => area.screenState.composer.sendFromComposer()
                draftCount: area.draft.postDraft.length
                onAttachRequested: area.draft.showAttachmentPicker = true
                onAttachToPostRequested: area.draft.chooseMedia(true)
                acceptsPastes: area.screenState.capabilities.writable
                onFilesPasted: area.draft.pasteFiles(composerRow.Window.window)
                onImagesPasted: images => area.draft.sendPastedStickers(images)
                onGifForwardRequested: path => area.screenState.gifForward.requestGifForward(path)
                onEditLatestRequested: area.editLatestRequested()
                onWritePostRequested: area.writePostRequested()
                offersEditor: true
                recorder: noteRecorder.recorder
                player: area.notes ? area.notes.player : null
                chain: area.notes ? area.notes.chain : null
                // The field takes the keyboard when the chat opens.
                Component.onCompleted: {
                    if (area.screenState.composer.isInputFocused)
                        field.forceFieldFocus();
                }
            }
            // The field's keyboard focus and the screen's `isInputFocused`
            // follow each other: setting the flag focuses the field, and the
            // field taking or losing the keyboard writes the flag.
            Connections {
                target: area.screenState.composer
                function onIsInputFocusedChanged() {
                    if (area.screenState.composer.isInputFocused && !composerRow.field.fieldFocused)
                        composerRow.field.forceFieldFocus();
                }
            }
            Connections {
                target: composerRow.field
                function onFieldFocusedChanged() {
                    area.screenState.composer.isInputFocused = composerRow.field.fieldFocused;
                }
            }
        }
    }

    KeptLoader {
        id: chooser
        wanted: area.draft.showAttachmentPicker
        sourceComponent: AttachmentChooser {
            shown: area.draft.showAttachmentPicker
            onMediaChosen: asMedia => area.draft.chooseMedia(asMedia)
            onFilesChosen: area.draft.chooseFiles()
            onCancelled: area.draft.showAttachmentPicker = false
        }
    }

    // Draft files of a chat that takes messages, with the caption.
    readonly property bool sendSheetShown: screenState.capabilities.writable && draft.postDraft.length > 0 && !postComposerShown
    KeptLoader {
        id: sendSheet
        wanted: area.sendSheetShown
        sourceComponent: MediaSendSheet {
            shown: area.sendSheetShown
            files: area.draft.postDraft
            chatViewModel: area.chatViewModel
            submitOnReturn: SendKey.sendWithReturn
            onSendRequested: area.screenState.composer.sendFromComposer()
            onCancelRequested: area.draft.discardDraftFiles()
            onCropRequested: index => area.draftCropRequested(index)
            onSpoilerRequested: index => area.draft.toggleDraftSpoiler(index)
            onRemoveRequested: index => area.draft.removeDraftAt(index)
            onGifChosen: path => area.draft.addDraftGIF(path)
        }
    }

    KeptLoader {
        id: oversizedAlert
        wanted: area.draft.oversizedVideoShown
        sourceComponent: OversizedVideoAlert {
            draft: area.draft
        }
    }

    Component {
        id: linkDevice
        LinkDeviceBar {
            Rectangle {
                anchors.left: parent.left
                anchors.right: parent.right
                height: 1
                color: AppPalette.gray4
            }
        }
    }

    Component {
        id: unblock
        UnblockBar {
            onUnblockRequested: area.screenState.capabilities.unblockPeer()
        }
    }

    Component {
        id: peerKeysGone
        PeerKeysGoneLine {
            name: area.screenState.header.title
        }
    }

    Component {
        id: deletedAccount
        DeletedAccountLine {}
    }

    Component {
        id: closedRoom
        ColumnLayout {
            spacing: 8
            Item {
                implicitHeight: 4
            }
            Label {
                objectName: "chatDetail.roomClosed"
                Layout.alignment: Qt.AlignHCenter
                Layout.fillWidth: true
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
                color: AppPalette.secondaryText
                font.pointSize: 10
                text: area.screenState.notices.closedRoomText
            }
            // A public channel the user left may be joined again.
            Button {
                objectName: "chatDetail.rejoin"
                Layout.alignment: Qt.AlignHCenter
                visible: area.screenState.notices.rejoinOffered
                enabled: !area.screenState.notices.rejoining && area.screenState.capabilities.connected
                highlighted: true
                text: qsTr("Join")
                onClicked: area.screenState.notices.rejoin()
            }
            Label {
                objectName: "chatDetail.rejoinError"
                Layout.alignment: Qt.AlignHCenter
                Layout.fillWidth: true
                horizontalAlignment: Text.AlignHCenter
                visible: area.screenState.notices.rejoinError !== ""
                wrapMode: Text.Wrap
                color: AppPalette.red
                font.pointSize: 10
                text: area.screenState.notices.rejoinError
            }
            Item {
                implicitHeight: 4
            }
        }
    }
}
