import QtQuick
import QtQuick.Controls
import Kandro.MessageRows
import Kandro.Ui
import Kandro.Text
import Kandro.Polls
import Kandro.Notes
import Kandro.Speech

// What stands inside a bubble, by the message's kind. Text messages show their
// quote, their selectable text (or the waiting-for-key label) and the status
// line; media show their bubble and caption, files their file bubble, and a
// saved file its confirmation line.
Column {
    id: content

    required property var message
    // The widest the content may grow; longer text wraps.
    property real maxWidth: 400
    property var resendAction: null
    property var deleteAction: null
    // Opens a web link of the text; the system's browser when not given.
    property var openLink: null
    // The chat's `FileTransfers` for file and media controls; null offers
    // none of them.
    property QtObject transfers: null
    // Takes the poll card's action for this message; null: the card only
    // shows.
    property var voteAction: null
    // Takes the wire id of the quoted message when the quote is clicked;
    // null: the quote only shows.
    property var quoteAction: null
    // The app's `NoteServices`: voice notes play through its one player and
    // chain. Without it a voice note shows the plain media bubble.
    property QtObject notes: null
    // The chat's `VideoNoteFocus`, through which a video note is enlarged;
    // null: a double click does nothing.
    property QtObject videoFocus: null
    // The open chat's id (peer or room): voice and video notes offer their
    // transcription there.
    property string chat

    readonly property string kind: message.kind || ""
    readonly property bool showsVoice: kind === "media" && message.mediaType === "voice" && notes !== null
    readonly property bool showsVideoNote: kind === "media" && message.mediaType === "video_note" && notes !== null
    readonly property string body: message.body || ""
    // A channel post's pictures and videos, shown above its text.
    readonly property var attachments: kind === "text" ? (message.attachments || []) : []
    readonly property bool hasAttachments: attachments.length > 0
    readonly property bool hasStatusLine: kind === "text" || kind === "fileNotif" || kind === "media"
    // What a text message shows as its text: "waitingForKey", "text" or
    // "none". The encryption marks come with the row map as `waitingShown`
    // and `keyLost`; a map without them never waits.
    readonly property string textElement: kind !== "text" ? "none" : RowRules.textElement(body, message.hasPoll === true, message.pollQuestion || "", (message.wireId || "") !== "", message.waitingShown === true, hasAttachments)

    spacing: 2

    // Before the content shows another message: what its parts keep beyond
    // the message (an uncovered spoiler, a selection, a link or a dialog
    // waiting, marked answers, a playing note) is dropped.
    function reset() {
        bodyText.reset();
        statusLine.reset();
        if (postMediaLoader.item)
            (postMediaLoader.item as PostMediaGrid).reset();
        if (pollLoader.item)
            (pollLoader.item as PollCardView).reset();
        if (mediaColumn)
            mediaColumn.reset();
    }

    // The quoted messages above the text. A host whose map lists no quotes
    // gives the first quote through its single fields. Like every part that
    // only some messages show, it is made only for those: a chat keeps dozens
    // of rows made.
    Loader {
        active: content.kind === "text" && content.message.hasQuote === true
        visible: active
        sourceComponent: QuoteBlockView {
            objectName: "message.quote"
            maxWidth: content.maxWidth
            tapAction: content.quoteAction
            items: (content.message.quotes || []).length > 0 ? content.message.quotes : [{
                    "messageId": "",
                    "sender": content.message.quoteSender || "",
                    "fromSelf": content.message.quoteFromSelf === true,
                    "text": content.message.quoteText || "",
                    "verified": content.message.quoteVerified !== false,
                    "nested": []
                }]
        }
    }

    // A post's pictures and videos, above its text.
    Loader {
        id: postMediaLoader
        objectName: "message.postMedia"
        active: content.hasAttachments
        visible: active
        sourceComponent: PostMediaGrid {
            items: content.attachments
            transfers: content.transfers
            offeredWidth: content.maxWidth
        }
    }

    // The text with its formatting: a short message keeps a small bubble and
    // a long one wraps at `maxWidth`.
    FormattedMessageText {
        id: bodyText
        objectName: "message.body"
        visible: content.textElement === "text"
        maximumWidth: content.maxWidth
        text: content.kind === "text" ? content.body : ""
        entities: content.kind === "text" ? (content.message.entities || []) : []
        // The app palette's text colour (AppPalette sets it), without a
        // palette object per row.
        colors.color: AppPalette.windowText
        colors.secondaryColor: AppPalette.secondaryText
        colors.accentColor: AppPalette.blue
        colors.codeFill: AppPalette.gray4
        colors.panelFill: AppPalette.gray6
        openExternally: url => content.openLink ? content.openLink(url) : Qt.openUrlExternally(url)
    }

    // The post's poll, under its text.
    Loader {
        id: pollLoader
        objectName: "message.poll"
        active: content.kind === "text" && content.message.hasPoll === true
        visible: active
        width: Math.min(300, content.maxWidth)
        sourceComponent: PollCardView {
            pollState: content.message.poll || ({})
            voteAction: content.voteAction
        }
    }

    // A message whose end-to-end key has not arrived (or never will).
    Loader {
        active: content.textElement === "waitingForKey"
        visible: active
        sourceComponent: Row {
            objectName: "message.waitingForKey"
            spacing: 4

            Text {
                anchors.verticalCenter: parent.verticalCenter
                // A colour emoji, as the lock of the not-encrypted mark: the app's
                // fonts have no plain key symbol.
                text: "\uD83D\uDD11"
                color: AppPalette.blue
                font.pixelSize: 13
            }
            Text {
                objectName: "message.waitingTitle"
                anchors.verticalCenter: parent.verticalCenter
                width: Math.min(implicitWidth, content.maxWidth - 17)
                text: RowTexts.waitingTitle(content.message.keyLost === true)
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                font.italic: true
                font.pixelSize: 13
                color: AppPalette.secondaryText
            }
        }
    }

    // What a click on the medium does, for the keyboard of a list that
    // shows the content as one item: plays or pauses a voice or video
    // message, opens (or fetches) a picture or video. False without one.
    function activate() {
        return mediaColumn ? mediaColumn.activate() : false;
    }
    // The medium's column while there is one (its own activate()).
    readonly property var mediaColumn: mediaLoader.item

    // A medium: its bubble, and the caption under it (made only for media).
    Loader {
        id: mediaLoader
        active: content.kind === "media"
        visible: active
        sourceComponent: Column {
            objectName: "message.media"
            spacing: 4

            function reset() {
                if (videoNoteLoader.item)
                    (videoNoteLoader.item as VideoNoteBubble).reset();
                if (transcriptLoader.item)
                    (transcriptLoader.item as TranscriptText).reset();
                if (bubbleLoader.item)
                    (bubbleLoader.item as MediaBubbleView).reset();
            }

            function activate() {
                if (voiceLoader.item)
                    (voiceLoader.item as VoiceBubble).tap();
                else if (videoNoteLoader.item)
                    (videoNoteLoader.item as VideoNoteBubble).model.tap();
                else if (bubbleLoader.item)
                    (bubbleLoader.item as MediaBubbleView).activate();
                else
                    return false;
                return true;
            }

            Loader {
                id: voiceLoader
                objectName: "message.voice"
                active: content.showsVoice
                visible: active
                sourceComponent: VoiceBubble {
                    player: content.notes.player
                    chain: content.notes.chain
                    fileId: content.message.fileId || ""
                    durationMs: content.message.durationMs === undefined ? -1 : content.message.durationMs
                    thumbText: content.message.thumb || ""
                    localPath: content.message.localPath || ""
                    expired: content.message.expired === true
                    uploadFailed: content.message.uploadFailed === true
                    unheard: content.message.unheard === true
                    outgoing: content.message.isOutgoing === true
                    downloadProgress: content.transfers ? (content.transfers.revision, content.transfers.mediaProgress(fileId)) : -1
                    chat: content.chat
                    onDownloadRequested: {
                        if (content.transfers)
                            content.transfers.downloadMedia(fileId);
                    }
                    onRetryRequested: {
                        if (content.transfers)
                            content.transfers.retryMedia(fileId);
                    }
                }
            }
            Loader {
                id: videoNoteLoader
                objectName: "message.videoNote"
                active: content.showsVideoNote
                visible: active
                sourceComponent: VideoNoteBubble {
                    notes: content.notes
                    noteFocus: content.videoFocus
                    fileId: content.message.fileId || ""
                    durationMs: content.message.durationMs === undefined ? -1 : content.message.durationMs
                    thumbText: content.message.thumb || ""
                    localPath: content.message.localPath || ""
                    expired: content.message.expired === true
                    uploadFailed: content.message.uploadFailed === true
                    unheard: content.message.unheard === true
                    outgoing: content.message.isOutgoing === true
                    transferProgress: content.transfers ? (content.transfers.revision, content.transfers.mediaProgress(fileId)) : -1
                    chat: content.chat
                    onDownloadRequested: {
                        if (content.transfers)
                            content.transfers.downloadMedia(fileId);
                    }
                    onRetryRequested: {
                        if (content.transfers)
                            content.transfers.retryMedia(fileId);
                    }
                }
            }
            Loader {
                id: transcriptLoader
                active: (content.showsVoice || content.showsVideoNote) && content.chat !== ""
                visible: active
                sourceComponent: TranscriptText {
                    objectName: "message.transcript"
                    note: ({ fileId: content.message.fileId || "", type: content.message.mediaType || "", localPath: content.message.localPath || "", isOutgoing: content.message.isOutgoing === true })
                    chat: content.chat
                }
            }
            Loader {
                id: bubbleLoader
                active: content.kind === "media" && !content.showsVoice && !content.showsVideoNote
                sourceComponent: MediaBubbleView {
                    fileId: content.message.fileId || ""
                    type: content.message.mediaType || ""
                    mediaWidth: content.message.mediaWidth === undefined ? -1 : content.message.mediaWidth
                    mediaHeight: content.message.mediaHeight === undefined ? -1 : content.message.mediaHeight
                    durationMs: content.message.durationMs === undefined ? -1 : content.message.durationMs
                    thumb: content.message.thumb || ""
                    localPath: content.message.localPath || ""
                    isOutgoing: content.message.isOutgoing === true
                    expired: content.message.expired === true
                    uploadFailed: content.message.uploadFailed === true
                    spoiler: content.message.spoiler === true
                    offeredWidth: Math.min(240, content.maxWidth)
                    progress: content.transfers ? (content.transfers.revision, content.transfers.mediaProgress(fileId)) : -1
                    onDownloadRequested: {
                        if (content.transfers)
                            content.transfers.downloadMedia(fileId);
                    }
                    onRetryRequested: {
                        if (content.transfers)
                            content.transfers.retryMedia(fileId);
                    }
                }
            }
            Loader {
                active: (content.message.caption || "") !== ""
                visible: active
                sourceComponent: Label {
                    objectName: "message.caption"
                    width: Math.min(implicitWidth, content.maxWidth)
                    text: content.message.caption || ""
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                }
            }
        }
    }

    // A file sent as a document.
    Loader {
        objectName: "message.file"
        active: content.kind === "fileNotif"
        visible: active
        width: item ? Math.min(Math.max(item.implicitWidth, 260), content.maxWidth) : 0
        sourceComponent: FileBubble {
            fileId: content.message.fileId || ""
            name: content.message.fileName || ""
            size: Number(content.message.fileSize || 0)
            sender: content.message.sender || ""
            state: content.message.fileState || "idle"
            localPath: content.message.localPath || ""
            transfers: content.transfers
        }
    }

    // A file saved on this device, and its bare time (never the edited
    // form) under it.
    Loader {
        active: content.kind === "fileReady"
        visible: active
        sourceComponent: Column {
            spacing: content.spacing

            Row {
                objectName: "message.savedFile"
                spacing: 8
                Label {
                    objectName: "message.savedText"
                    anchors.verticalCenter: parent.verticalCenter
                    width: Math.min(implicitWidth, content.maxWidth - openSaved.width - 8)
                    text: "\u2713 " + RowTexts.fileName(content.message.fileName || "") + " " + qsTr("saved")
                    textFormat: Text.PlainText
                    elide: Text.ElideMiddle
                    font.pixelSize: 11
                    color: "green"
                }
                Button {
                    id: openSaved
                    objectName: "message.openSaved"
                    text: qsTr("Open")
                    palette.buttonText: "green"
                    enabled: content.transfers !== null
                    onClicked: content.transfers.openFile(content.message.localPath || "")
                }
            }

            Text {
                objectName: "message.savedTime"
                text: content.message.ts || ""
                textFormat: Text.PlainText
                color: AppPalette.secondaryText
                font.pixelSize: 10
            }
        }
    }

    StatusLine {
        id: statusLine
        objectName: "message.statusLine"
        visible: content.hasStatusLine
        // File notices show the time unchanged; text and media show the edited form.
        notEncrypted: (content.message.wireId || "") !== "" && content.message.notEncrypted === true
        time: content.kind === "fileNotif" ? (content.message.ts || "") : RowTexts.timeText(content.message.ts || "", content.message.isEdited === true)
        deliveryMark: content.message.deliveryMark || ""
        sendFailure: content.message.sendFailure || ""
        resendAction: content.resendAction
        deleteAction: content.deleteAction
    }
}
