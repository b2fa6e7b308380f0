import QtQuick
import QtQuick.Controls
import Kandro.MessageRows
import Kandro.Ui

// One message of a chat: a centred system line, or a bubble on the outgoing
// (trailing) or incoming (leading) side holding the forwarded header, the
// content by kind and the sender line, with the reactions below it.
// `message` is the row map of the message list model. The host sets the
// width; the height follows the content.
Item {
    id: row

    required property var message
    // The row stands in a group chat (the host's knowledge; rows of groups
    // and direct chats are drawn alike).
    property bool isGroup: false
    // The sender line under the bubble; the host may switch it off.
    property bool showSender: true
    // Channel layout: every bubble on the leading side, stretched across the
    // row, without sender line.
    property bool fullWidth: false
    property bool isSelecting: false
    property bool isSelected: false
    // The fill of the user's own bubbles; the chat's wallpaper may change it.
    property color ownBubbleColor: Qt.rgba(AppPalette.blue.r, AppPalette.blue.g, AppPalette.blue.b, 0.15)
    // Host actions (functions); absent ones switch off what would call them.
    property var resendAction: null
    property var deleteAction: null
    // Opens a web link of the text (see MessageContent).
    property var openLink: null
    // The chat's `FileTransfers` (see MessageContent).
    property QtObject transfers: null
    // The app's `NoteServices` (see MessageContent).
    property QtObject notes: null
    // The chat's `VideoNoteFocus` (see MessageContent).
    property QtObject videoFocus: null
    // The open chat's id (peer or room), for the notes' transcription.
    property string chat
    // More context menu entries of the host, [{text, action}].
    property var menuItems: []
    // The host's message actions by name (see MessageMenu): the menu offers
    // what they allow, the chips and a double tap react through "react", a
    // poll card votes through "vote".
    property var menuActions: ({})
    // The service's moderation account ("" while none): only its text
    // messages show the buttons of their action card.
    property string moderationAccount: ""
    // The card of a forward batch (the list model's `batch` role) when the
    // row stands for a whole batch; the row then shows that card alone, and
    // its menu offers what `batchActions` allows (select, forward, delete).
    property var forwardBatch: null
    property var batchActions: ({})
    readonly property bool isBatch: !!forwardBatch

    // A single tap outside selection mode.
    signal tapped
    // A single tap while the host is selecting messages (it toggles this one).
    signal tappedWhileSelecting
    // A double tap outside selection mode on a message the service knows
    // (it has a wire id): the host reacts with the default reaction.
    signal doubleTapped
    // The user chose `item` of the action card `of` (confirmed, when it is
    // destructive).
    signal cardAnswered(string of, var item)

    // Back to how a new row stands, before a list that reuses its rows hands
    // this one to another message: an open menu or dialog closes, and what
    // the parts keep beyond the message is dropped (see MessageContent).
    function reset() {
        bubbleMenu.close();
        content.reset();
        if (cardLoader.item)
            (cardLoader.item as CardButtons).reset();
        if (batchLoader.item)
            (batchLoader.item as ForwardedBatchCard).reset();
    }
    // A row put aside stays among the list's items, only left undrawn:
    // hidden, it is neither read by a screen reader nor taken for a row on
    // screen (a GIF there would play on, a note would not be silenced).
    ListView.onPooled: {
        reset();
        visible = false;
    }
    ListView.onReused: visible = true

    readonly property string idText: String(message.id || "").toUpperCase()
    readonly property bool isSystem: message.kind === "system"
    readonly property bool cardShown: message.isOutgoing !== true && message.kind === "text"
                                      && !!message.actionCard && (message.sender || "") !== ""
                                      && message.sender === moderationAccount
    // Stickers, voice and video notes and bare GIFs stand on the background
    // without padding or fill.
    readonly property bool isBubbleless: RowRules.isBubbleless(message.kind || "", message.mediaType || "", message.caption || "")
    readonly property real bubblePadding: isBubbleless ? 0 : 8
    readonly property bool laidOutOutgoing: !fullWidth && message.isOutgoing === true
    // Outgoing bubbles name the sender as the message carries it; incoming
    // ones prefer the display name.
    readonly property string senderText: laidOutOutgoing ? (message.sender || "") : (message.senderName || message.sender || "")
    readonly property bool senderShown: showSender && !isSystem && senderText !== "" && (laidOutOutgoing || !fullWidth)
    readonly property real indicatorSpace: isSelecting ? indicator.width + 8 : 0
    // Room left beside the bubble so that it never touches the far edge.
    readonly property real spacerSpace: fullWidth ? 0 : 8
    readonly property real bubbleMaxWidth: Math.max(40, width - indicatorSpace - spacerSpace)

    objectName: isSystem ? "chatDetail.system." + idText : "chatDetail.message." + idText
    Accessible.role: Accessible.ListItem
    // Who wrote it; its words, time and mark are the row's own parts (the
    // text part hides spoilers, a name here could not).
    Accessible.name: isSystem ? RowTexts.text("Event") : laidOutOutgoing ? RowTexts.text("You")
        : senderText !== "" ? senderText : RowTexts.text("Message")
    Accessible.description: AccessibleIds.of(objectName)
    implicitWidth: 360
    implicitHeight: isBatch ? batchLoader.implicitHeight : isSystem ? systemLine.implicitHeight + 4 : messageColumn.implicitHeight

    // Made only on system rows (as every part that only some rows show).
    Loader {
        id: systemLine
        active: row.isSystem
        visible: active
        y: 2
        width: row.width
        sourceComponent: Label {
            objectName: "message.systemText"
            text: row.message.body || ""
            textFormat: Text.PlainText
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            color: AppPalette.secondaryText
            font.pixelSize: 11
        }
    }

    // Taps anywhere on the row, gaps included. While selecting it lies above
    // the content, so that a tap on the text toggles the message too.
    MouseArea {
        objectName: "message.tapArea"
        visible: !row.isSystem && !row.isBatch
        z: row.isSelecting ? 1 : 0
        anchors.fill: parent
        onClicked: {
            if (row.isSelecting)
                row.tappedWhileSelecting();
            else
                row.tapped();
        }
        onDoubleClicked: {
            if (row.isSelecting || (row.message.wireId || "") === "")
                return;
            row.doubleTapped();
            if (typeof row.menuActions[MessageAction.react] === "function")
                bubbleMenu.react(bubbleMenu.defaultReaction());
        }
    }

    Text {
        id: indicator
        objectName: "chatDetail.message." + row.idText + ".selectionIndicator"
        visible: row.isSelecting && !row.isSystem && !row.isBatch
        y: 6
        width: 20
        text: row.isSelected ? "\u25C9" : "\u25CB"
        color: row.isSelected ? AppPalette.blue : AppPalette.secondaryText
        font.pixelSize: 17
        horizontalAlignment: Text.AlignHCenter
    }

    Column {
        id: messageColumn
        visible: !row.isSystem && !row.isBatch
        spacing: 4
        // While selecting, outgoing bubbles give up their leading spacer and
        // stand beside the indicator.
        x: row.laidOutOutgoing && !row.isSelecting ? row.width - width : row.indicatorSpace

        Rectangle {
            id: bubble
            objectName: "message.bubble"
            anchors.right: row.laidOutOutgoing ? parent.right : undefined
            width: row.fullWidth ? row.bubbleMaxWidth : Math.min(bubbleContent.implicitWidth + 2 * row.bubblePadding, row.bubbleMaxWidth)
            height: bubbleContent.implicitHeight + 2 * row.bubblePadding
            radius: 12
            clip: true
            color: row.isBubbleless ? "transparent" : row.laidOutOutgoing ? row.ownBubbleColor : AppPalette.gray5

            Column {
                id: bubbleContent
                x: row.bubblePadding
                y: row.bubblePadding
                width: parent.width - 2 * row.bubblePadding
                spacing: 2

                // Made only for a forwarded message; read with the origin's
                // name, without the arrow that only draws.
                Loader {
                    active: (row.message.forwardedFrom || "") !== ""
                    visible: active
                    anchors.right: row.laidOutOutgoing ? parent.right : undefined
                    sourceComponent: Label {
                        objectName: "message.forwardedHeader"
                        Accessible.name: RowTexts.forwardedFrom(row.message.forwardedFrom)
                        Accessible.description: AccessibleIds.of(objectName)
                        text: "\u21AA " + RowTexts.forwardedFrom(row.message.forwardedFrom)
                        textFormat: Text.PlainText
                        font.italic: true
                        font.pixelSize: 10
                        color: AppPalette.secondaryText
                    }
                }

                MessageContent {
                    id: content
                    message: row.message
                    anchors.right: row.laidOutOutgoing ? parent.right : undefined
                    maxWidth: row.bubbleMaxWidth - 2 * row.bubblePadding
                    resendAction: row.resendAction
                    deleteAction: row.deleteAction
                    openLink: row.openLink
                    transfers: row.transfers
                    voteAction: typeof row.menuActions[MessageAction.vote] === "function" ? row.menuActions[MessageAction.vote] : null
                    quoteAction: typeof row.menuActions.showQuote === "function" ? row.menuActions.showQuote : null
                    notes: row.notes
                    videoFocus: row.videoFocus
                    chat: row.chat
                }

                Label {
                    objectName: "message.sender"
                    visible: row.senderShown
                    anchors.right: row.laidOutOutgoing ? parent.right : undefined
                    text: row.senderText
                    textFormat: Text.PlainText
                    elide: Text.ElideRight
                    width: Math.min(implicitWidth, row.bubbleMaxWidth - 2 * row.bubblePadding)
                    font.pixelSize: 10
                    color: AppPalette.secondaryText
                }
            }

            MessageMenu {
                id: bubbleMenu
                anchors.fill: parent
                menuEnabled: !row.isSelecting
                message: row.message
                actions: row.menuActions
                items: row.menuItems
            }
        }

        Loader {
            id: cardLoader
            active: row.cardShown
            visible: active
            sourceComponent: CardButtons {
                objectName: "message.cardButtons"
                card: row.message.actionCard
                onChosen: item => row.cardAnswered(row.message.actionCard.of, item)
            }
        }

        ReactionChips {
            objectName: "message.reactions"
            visible: (row.message.reactions || []).length > 0
            anchors.right: row.laidOutOutgoing ? parent.right : undefined
            reactions: row.message.reactions || []
            isSelecting: row.isSelecting
            reactAction: typeof row.menuActions[MessageAction.react] === "function" ? bubbleMenu.react : null
        }
    }

    Loader {
        id: batchLoader
        active: row.isBatch
        visible: active
        width: row.width
        sourceComponent: ForwardedBatchCard {
            batch: row.forwardBatch
            isSelecting: row.isSelecting
            isSelected: row.isSelected
            ownColor: row.ownBubbleColor
            openLink: row.openLink
            selectAction: row.batchActions[MessageAction.select] || null
            forwardAction: row.batchActions[MessageAction.forward] || null
            deleteAction: row.batchActions[MessageAction.remove] || null
            onTapped: row.tapped()
            onTappedWhileSelecting: row.tappedWhileSelecting()
        }
    }
}
