import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Kandro.Composer
import Kandro.Editor
import Kandro.Library
import Kandro.Notes
import Kandro.Ui

// The line at the bottom of an open chat in which the user writes and sends:
// the attach buttons that fit the chat, the message field in its box, and the
// send, record or stop control. While a note is being recorded a recording
// strip stands in for everything but that control.
// The text lives in the chat view model's composer (`inputText`), so it
// survives the field being hidden or replaced. The host reacts to the signals for what
// lies outside the composer: typing signals, attachments and posts.
RowLayout {
    id: composer

    // The app's chat view model: `connected`, and its composer's
    // `inputText`, `setInputText()` and `sendComposedMessage()`.
    property QtObject chatViewModel: null
    // "direct", "group" or "channel".
    property string chatKind: "direct"
    // The chat takes messages from the user: a direct chat, or a group that
    // is still live.
    property bool writable: chatKind !== "channel"
    // The record button offers the editor mode, which opens the post
    // composer through `writePostRequested` while connected.
    property bool offersEditor: false
    // Draft files waiting to be sent with the text.
    property int draftCount: 0
    // The chat screen's note recorder (a `ComposerRecorder`'s), with the
    // app's shared voice player and chain for its preview; without one the
    // record button says that notes cannot be recorded.
    property MessageRecorder recorder: null
    property VoicePlayer player: null
    property MediaChain chain: null
    // Where a finished note goes: the open chat.
    property string peer: chatViewModel !== null && chatViewModel.target !== undefined ? chatViewModel.target : ""
    // The note recorder's phase: "idle", "recording", "recordingLocked",
    // "processing" or "preview".
    property string recorderPhase: recorder !== null ? recorder.phase : "idle"
    // The host's send dispatch (text with draft files); without one the view
    // model sends the composed text.
    property var sendAction: null
    // Pasted files and pictures go to the host instead of the text.
    property bool acceptsPastes: false
    readonly property alias field: messageField
    readonly property alias mediaPopover: mediaPopover

    // Whether the session is connected. Text is sent either way (it waits
    // for the connection and then goes out once); attachments need it.
    property bool connected: false
    // The chat view model's composer: the text, its formatting and its send.
    readonly property var chatComposer: chatViewModel !== null ? chatViewModel.composer : null
    readonly property string inputText: chatComposer !== null ? chatComposer.inputText : ""
    // Spaces are text too; only no characters at all is empty.
    readonly property bool hasContent: inputText.length > 0 || draftCount > 0
    readonly property bool canSend: hasContent && (connected || draftCount === 0)

    // The composer text changed (not in channels): the host throttles the
    // typing signal and ends it for an empty text.
    signal typingTextChanged(string text)
    // A send is about to happen: the host ends the typing signal.
    signal typingEnded
    signal attachRequested
    signal attachToPostRequested
    signal writePostRequested
    signal recordingStopRequested
    signal recordingSendRequested
    // The Up arrow in the empty field: the host edits the latest own message.
    signal editLatestRequested
    // Ctrl+V with files on the clipboard (only while `acceptsPastes`), and
    // pictures pasted without a file (PNG data each).
    signal filesPasted
    signal imagesPasted(var images)
    // "Forward" of a GIF in the media picker: the GIF's local path.
    signal gifForwardRequested(string path)

    function sendFromComposer() {
        if (sendAction) {
            sendAction();
        } else if (chatComposer !== null) {
            chatComposer.sendComposedMessage();
        }
    }

    // Return or Ctrl+Return in the field.
    function submitFromField() {
        if (!canSend) {
            return;
        }
        typingEnded();
        sendFromComposer();
    }

    // The view model's text and formatting into the editor; the editor leaves
    // out the echo of its own edit.
    function loadInput() {
        if (chatComposer !== null) {
            messageField.setValue(chatComposer.inputText, chatComposer.inputEntities);
        } else {
            messageField.setValue("", []);
        }
    }

    Connections {
        target: composer.chatComposer
        function onInputChanged() {
            composer.loadInput();
        }
    }
    onChatComposerChanged: loadInput()

    function sendFromButton() {
        typingEnded();
        sendFromComposer();
    }

    objectName: "chatDetail.composerRow"
    spacing: 12

    // The text last reported; the text shown first is not a change.
    property string lastSeenText
    Component.onCompleted: lastSeenText = inputText
    onInputTextChanged: {
        if (inputText === lastSeenText) {
            return;
        }
        lastSeenText = inputText;
        if (chatKind !== "channel") {
            typingTextChanged(inputText);
        }
    }

    Button {
        objectName: "chatDetail.attach"
        Accessible.name: qsTr("Attach")
        Accessible.description: AccessibleIds.of(objectName)
        visible: composer.recorderPhase === "idle" && composer.writable
        enabled: composer.connected
        flat: true
        padding: 4
        implicitWidth: 28
        implicitHeight: 28
        contentItem: ComposerGlyph {
            name: "paperclip"
            color: parent.enabled ? AppPalette.secondaryText : AppPalette.gray3
        }
        onClicked: composer.attachRequested()
    }

    Button {
        objectName: "chatDetail.attachPost"
        Accessible.name: qsTr("Attach")
        Accessible.description: AccessibleIds.of(objectName)
        visible: composer.recorderPhase === "idle" && !composer.writable && composer.chatKind === "channel"
        enabled: composer.connected && composer.draftCount < 10
        flat: true
        padding: 4
        implicitWidth: 28
        implicitHeight: 28
        contentItem: ComposerGlyph {
            name: "paperclip"
            color: parent.enabled ? AppPalette.secondaryText : AppPalette.gray3
        }
        onClicked: composer.attachToPostRequested()
    }

    Button {
        objectName: "chatDetail.writePost"
        Accessible.name: qsTr("Write Post")
        Accessible.description: AccessibleIds.of(objectName)
        visible: composer.recorderPhase === "idle" && composer.chatKind === "channel"
        enabled: composer.connected
        flat: true
        padding: 4
        implicitWidth: 28
        implicitHeight: 28
        contentItem: NotesGlyph {
            name: "square.and.pencil"
            color: parent.enabled ? AppPalette.secondaryText : AppPalette.gray3
        }
        onClicked: composer.writePostRequested()
    }

    Control {
        id: fieldBox
        objectName: "chatDetail.fieldBox"
        visible: composer.recorderPhase === "idle"
        Layout.fillWidth: true
        padding: 0

        contentItem: RichTextEditor {
            id: messageField
            identifier: "chatDetail.messageField"
            placeholder: qsTr("Message")
            submitOnReturn: SendKey.sendWithReturn
            monitorsWindowKeys: fieldBox.visible
            // The emoji button beside the field opens the picker here.
            barEmoji: false
            Component.onCompleted: composer.loadInput()
            onValueEdited: (text, entities) => {
                if (composer.chatComposer !== null) {
                    composer.chatComposer.setInputValue(text, entities);
                }
            }
            onSubmitted: composer.submitFromField()
            onEmptyUp: composer.editLatestRequested()
            onPastedFiles: urls => composer.filesPasted()
            onPastedImages: images => {
                if (composer.acceptsPastes)
                    composer.imagesPasted(images);
            }
            Binding {
                target: messageField.controller
                property: "acceptsFiles"
                value: composer.acceptsPastes
            }
        }

        background: Rectangle {
            radius: 6
            color: fieldBox.palette.window
            border.width: 0.5
            border.color: AppPalette.gray4
        }
    }

    // GIFs, stickers and emoji for the open chat: an emoji goes into the
    // field and the popover stays; a GIF or sticker is sent at once.
    Button {
        objectName: "chatDetail.mediaPicker"
        Accessible.name: qsTr("Emoji")
        Accessible.description: AccessibleIds.of(objectName)
        visible: composer.recorderPhase === "idle" && composer.writable
        flat: true
        padding: 4
        implicitWidth: 28
        implicitHeight: 28
        contentItem: Label {
            text: "\u263A"
            font.pixelSize: 18
            horizontalAlignment: Text.AlignHCenter
            verticalAlignment: Text.AlignVCenter
            color: AppPalette.secondaryText
        }
        onClicked: mediaPopover.visible ? mediaPopover.close() : mediaPopover.open()

        MediaPickerPopover {
            id: mediaPopover
            objectName: "chatDetail.mediaPopover"
            x: parent.width - width
            y: -height - 8
            canForwardGif: true
            onGifForwardRequested: path => composer.gifForwardRequested(path)
            onEmojiPicked: emoji => messageField.controller.insertPlain(emoji)
            onFilePicked: (kind, path) => {
                if (composer.chatViewModel !== null)
                    composer.chatViewModel.files.sendLibraryMedia(path, kind === "sticker");
            }
        }
    }

    // Stands in for the buttons and the field while a note is recorded;
    // made at the first recording and kept.
    Loader {
        objectName: "chatDetail.recordingStrip"
        readonly property bool wanted: composer.recorderPhase !== "idle"
        visible: wanted
        active: false
        onWantedChanged: {
            if (wanted)
                active = true;
        }
        Layout.fillWidth: true
        sourceComponent: composer.recorder !== null ? recordingStrip : recordingLabel
    }
    Component {
        id: recordingStrip
        RecordingStrip {
            recorder: composer.recorder
            player: composer.player
            chain: composer.chain
        }
    }
    Component {
        id: recordingLabel
        Label {
            text: qsTr("Recording\u2026")
            color: AppPalette.secondaryText
        }
    }

    TrailingControl {
        phase: composer.recorderPhase
        hasContent: composer.hasContent
        writable: composer.writable
        canSend: composer.canSend
        recorder: composer.recorder
        hasEditor: composer.offersEditor
        onEditorRequested: {
            if (composer.connected)
                composer.writePostRequested();
        }
        onSendClicked: composer.sendFromButton()
        onStopClicked: {
            if (composer.recorder !== null)
                composer.recorder.stop();
            composer.recordingStopRequested();
        }
        onRecordingSendClicked: {
            if (composer.recorder !== null)
                composer.recorder.send(composer.peer);
            composer.recordingSendRequested();
        }
    }
}
