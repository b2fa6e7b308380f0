import QtQuick
import QtQuick.Controls
import Kandro.ChatDetail
import Kandro.MessageRows
import Kandro.Ui

// The message list: the rows of the chat's newest messages, oldest first,
// between a sentinel at the top (reaching it loads an older page) and the
// end mark at the bottom (while it is in sight, new rows are followed).
Item {
    id: column

    required property ChatDetailState screenState
    required property QtObject listModel
    readonly property alias list: list
    // Opens a web link of a message; the system's browser when not given.
    property var openLink: null
    // The chat's `FileTransfers` for the file and media bubbles.
    property QtObject transfers: null
    // The app's `NoteServices` for the voice bubbles, or null.
    property QtObject notes: null
    // The chat's `VideoNoteFocus` for the video-note bubbles, or null.
    property QtObject videoFocus: null
    // The fill of the user's own bubbles (the open chat's wallpaper sets it).
    property color ownBubbleColor: Qt.rgba(AppPalette.blue.r, AppPalette.blue.g, AppPalette.blue.b, 0.15)

    // "Report" in the menu of a message that someone else wrote, while the
    // service takes reports.
    signal reportRequested(var message)
    // "+" of the quick reactions: any emoji for the message `wireId`.
    signal reactionPickerRequested(string wireId)

    // What the menu, the chips and a double tap of a row may do: only the
    // actions the screen offers for the chat and the message are handed on
    // (`entryActions`), so the menu leaves the others out.
    function actionsFor(message) {
        const state = screenState;
        if (message.kind === "system")
            return {};
        const id = String(message.id || "");
        const wire = message.wireId || "";
        // Read so that the row's binding follows the chat's flags (they share
        // one notifier): the offered actions change with them.
        state.capabilities.selectable;
        // Only what decides the offered actions crosses to C++, not the
        // whole row map; the names are read out of the list once (each
        // lookup in it would make every name again).
        const offered = Array.from(state.rowActions.entryActions({
            "kind": message.kind || "",
            "wireId": wire,
            "deliveryMark": message.deliveryMark || ""
        }));
        const actions = {
            [MessageAction.saveAs]: path => state.rowActions.saveFileAs(path),
            [MessageAction.saveToGIFs]: path => state.rowActions.saveToGIFs(path),
            [MessageAction.saveToStickers]: path => state.rowActions.saveToStickers(path),
            "showQuote": quoted => column.scrollToMessage(quoted)
        };
        if (offered.includes(MessageAction.remove))
            actions[MessageAction.remove] = () => state.selection.requestDeleteMessages([id]);
        if (offered.includes(MessageAction.react)) {
            // Without a wire id there is nothing to react to.
            actions[MessageAction.react] = emoji => {
                if (wire !== "")
                    state.rowActions.react(emoji, wire);
            };
            actions.moreReactions = () => {
                if (wire !== "")
                    column.reactionPickerRequested(wire);
            };
        }
        if (offered.includes(MessageAction.vote) && message.hasPoll === true)
            actions[MessageAction.vote] = action => state.rowActions.votePoll(wire, action);
        if (offered.includes(MessageAction.quote))
            actions[MessageAction.quote] = () => state.composer.quote.quoteMessage(id, message.isOutgoing ? (message.sender || "") : (message.senderName || message.sender || ""));
        if (offered.includes(MessageAction.select))
            actions[MessageAction.select] = () => state.selection.selectMessage(id);
        if (offered.includes(MessageAction.forward))
            actions[MessageAction.forward] = () => state.selection.requestForward([id]);
        if (offered.includes(MessageAction.resend))
            actions[MessageAction.resend] = () => state.rowActions.resendMessage(id);
        if (offered.includes(MessageAction.edit))
            actions[MessageAction.edit] = () => state.composer.editing.beginEdit(id);
        if (offered.includes(MessageAction.report))
            actions[MessageAction.report] = () => column.reportRequested(message);
        return actions;
    }

    // The row ids a forward batch's card stands for.
    function batchIds(batch) {
        return (batch && batch.rows ? batch.rows : []).map(r => String(r.id || ""));
    }

    // A batch is selected when all of its messages are.
    function batchSelected(batch) {
        const ids = batchIds(batch);
        return ids.length > 0 && ids.every(id => screenState.selection.isSelected(id));
    }

    // A tap while selecting selects the whole batch, or clears it when all of
    // it was selected.
    function toggleBatch(batch) {
        const all = batchSelected(batch);
        for (const id of batchIds(batch)) {
            if (screenState.selection.isSelected(id) === all)
                screenState.selection.toggleSelection(id);
        }
    }

    // What a batch card's menu may do: always on the whole batch.
    function batchActionsFor(batch) {
        const state = screenState;
        const ids = batchIds(batch);
        if (ids.length === 0)
            return {};
        state.capabilities.selectable;
        const offered = Array.from(state.rowActions.batchActions());
        const actions = {};
        if (offered.includes(MessageAction.remove))
            actions[MessageAction.remove] = () => state.selection.requestDeleteMessages(ids);
        if (offered.includes(MessageAction.forward))
            actions[MessageAction.forward] = () => state.selection.requestForward(ids);
        if (offered.includes(MessageAction.select)) {
            actions[MessageAction.select] = () => {
                state.selection.selectMessage(ids[0]);
                for (const id of ids.slice(1)) {
                    if (!state.selection.isSelected(id))
                        state.selection.toggleSelection(id);
                }
            };
        }
        return actions;
    }

    ListView {
        id: list

        // The end mark (the footer) is at least partly on screen.
        readonly property bool endInSight: footerItem !== null
                                           && footerItem.y + footerItem.height > contentY
                                           && footerItem.y < contentY + height
        // The reader is at the end: set when the end mark comes into sight,
        // and decided again only when the view itself moves (the reader, or
        // a jump). Rows added below do not move the view, so a burst of them
        // keeps it at the end while the end mark is briefly pushed out.
        property bool followsEnd: false
        // The sentinel above the first row (the header) is on screen.
        readonly property bool topInSight: headerItem !== null
                                           && headerItem.y + headerItem.height > contentY
                                           && headerItem.y < contentY + height

        objectName: "chatDetail.messageList"
        anchors.fill: parent
        topMargin: 12
        spacing: 8
        clip: true
        // A list of its own to assistive technology, so that a point outside it
        // never finds a row it scrolled out of sight.
        Accessible.role: Accessible.List
        Accessible.name: qsTr("Messages")
        model: column.listModel
        boundsBehavior: Flickable.StopAtBounds
        // The rows that leave the list are kept and handed to the messages
        // that come into it, instead of being made and deleted one by one (a
        // burst of arrivals would do that at its pace); a row drops what it
        // kept of its message when it is put aside (MessageRow.reset).
        reuseItems: true
        // Reached with Tab, and it scrolls by keyboard (see scrollByKey); the
        // rows are no current items to walk.
        activeFocusOnTab: true
        keyNavigationEnabled: false
        Keys.onPressed: event => column.scrollByKey(event)
        ScrollBar.vertical: ScrollBar {
            policy: ScrollBar.AsNeeded
        }

        header: Item {
            objectName: "chatDetail.topSentinel"
            width: list.width
            height: 1
        }

        delegate: MessageRow {
            required property var batch
            x: 12
            width: ListView.view.width - 24
            isGroup: column.screenState.isGroup
            fullWidth: column.screenState.capabilities.isChannel
            isSelecting: column.screenState.selection.isSelecting
            isSelected: column.screenState.selection.isSelecting && column.screenState.selection.selectedMessageIds.length >= 0
                        && (batch ? column.batchSelected(batch) : column.screenState.selection.isSelected(String(message.id || "")))
            forwardBatch: batch || null
            batchActions: batch ? column.batchActionsFor(batch) : ({})
            ownBubbleColor: column.ownBubbleColor
            menuActions: column.actionsFor(message)
            // The not-sent mark's dialog offers the same two ways out.
            resendAction: menuActions[MessageAction.resend] || null
            deleteAction: menuActions[MessageAction.remove] || null
            onTappedWhileSelecting: {
                if (batch)
                    column.toggleBatch(batch);
                else
                    column.screenState.selection.toggleSelection(String(message.id || ""));
            }
            moderationAccount: column.screenState.capabilities.moderationAccount || ""
            openLink: column.openLink
            transfers: column.transfers
            notes: column.notes
            videoFocus: column.videoFocus
            chat: column.screenState.chatId || ""
            onCardAnswered: (of, item) => column.screenState.rowActions.answerActionCard(of, item)
            // A row in view asks for its post's counts (the service allows
            // each post one unforced request a minute); so does a row taken
            // back for another message.
            function askCounts() {
                if (typeof column.screenState.rowActions.wantCounts === "function")
                    column.screenState.rowActions.wantCounts(message.wireId || "", message.hasPoll === true, !!message.poll && message.poll.open === true);
            }
            Component.onCompleted: askCounts()
            ListView.onReused: askCounts()
        }

        footer: Item {
            objectName: "chat.listEnd"
            width: list.width
            height: 8
        }

        // A glide the list makes by itself passes the end without making
        // the list follow it: a glide towards a quoted message starts there.
        onEndInSightChanged: {
            if (endInSight && !column.autoScrolling)
                followsEnd = true;
        }
        onFollowsEndChanged: column.screenState.list.endInSight = followsEnd
        onContentYChanged: {
            if (!column.autoScrolling)
                followsEnd = column.endIsInSight();
        }
        onMovementStarted: endAnimation.stop()

        // The top of the loaded rows came into view: ask for an older page
        // on the next turn, outside the layout pass that showed it.
        onTopInSightChanged: {
            if (topInSight)
                Qt.callLater(column.loadOlder);
        }

        // The first rows after opening (a chat that was empty): jump to the
        // newest without animation.
        onCountChanged: column.openAtNewest()

        // A taller or shorter list (window, composer) keeps the end in sight.
        onHeightChanged: {
            if (column.screenState.list.endInSight)
                Qt.callLater(column.scrollToEnd, false);
        }

        NumberAnimation {
            id: endAnimation
            target: list
            property: "contentY"
            duration: 200
            easing.type: Easing.OutQuad
            // Rows that arrived during the glide moved the end further down.
            // A glide to a quoted message starts where the end was in sight:
            // once there, the list follows the end only if it still shows.
            onFinished: {
                column.autoScrolling = false;
                if (!column.glideToEnd)
                    list.followsEnd = column.endIsInSight();
                else if (list.followsEnd && !column.endIsInSight())
                    column.scrollToEnd(false);
            }
            onStopped: column.autoScrolling = false
        }
    }

    // The focused list is framed.
    Rectangle {
        objectName: "chatDetail.messageList.focusFrame"
        anchors.fill: list
        color: "transparent"
        border.width: 2
        border.color: AppPalette.blue
        visible: list.activeFocus
    }

    // The wheel moves the list by the desktop's step (see wheelStep); touch
    // pads scroll by their own distance. Clicks go through to the rows.
    MouseArea {
        objectName: "chatDetail.messageList.wheel"
        anchors.fill: list
        acceptedButtons: Qt.NoButton
        onWheel: wheel => {
            if (wheel.pixelDelta.y !== 0)
                column.scrollBy(-wheel.pixelDelta.y);
            else if (wheel.angleDelta.y !== 0)
                column.scrollBy(-wheel.angleDelta.y / 120 * column.wheelStep());
            wheel.accepted = wheel.pixelDelta.y !== 0 || wheel.angleDelta.y !== 0;
        }
    }

    // The desktop's settings (its wheel's lines per notch).
    readonly property var desktopHints: Qt.styleHints

    // One notch of the wheel: as many rows as the desktop's lines per notch
    // (three unless set otherwise), of the loaded rows' average height, but
    // never more than most of the visible height.
    function wheelStep() {
        const rows = Math.max(1, list.count);
        const average = Math.max(20, (list.contentHeight - list.spacing * rows) / rows + list.spacing);
        return Math.min(desktopHints.wheelScrollLines * average, list.height * 0.9);
    }

    // Moves the list by `dy` within its rows (the sentinel above the first
    // row loads older ones when it comes into sight).
    function scrollBy(dy) {
        endAnimation.stop();
        const top = list.originY - list.topMargin;
        const bottom = Math.max(top, list.originY + list.contentHeight + list.bottomMargin - list.height);
        list.contentY = Math.max(top, Math.min(bottom, list.contentY + dy));
    }

    // The keys of the focused list: Page Up and Page Down move by most of
    // a screen, Up and Down by a step of the wheel, Home to the first loaded
    // row (which loads older ones) and End to the newest.
    function scrollByKey(event) {
        if ((event.modifiers & ~Qt.KeypadModifier) !== Qt.NoModifier)
            return;
        const page = list.height * 0.9;
        switch (event.key) {
        case Qt.Key_PageUp:
            scrollBy(-page);
            break;
        case Qt.Key_PageDown:
            scrollBy(page);
            break;
        case Qt.Key_Up:
            scrollBy(-wheelStep());
            break;
        case Qt.Key_Down:
            scrollBy(wheelStep());
            break;
        case Qt.Key_Home:
            endAnimation.stop();
            list.followsEnd = false;
            list.positionViewAtBeginning();
            break;
        case Qt.Key_End:
            scrollToEnd(false);
            break;
        default:
            return;
        }
        event.accepted = true;
    }

    // True while the view moves by itself towards the end: those moves do not
    // change whether it follows the end.
    property bool autoScrolling: false
    // When the list was last sent to its end (ms since the epoch).
    property real lastEndScroll: 0
    // The glide under way goes to the end (not to a quoted message).
    property bool glideToEnd: true

    function endIsInSight() {
        const footer = list.footerItem;
        return footer !== null && footer.y + footer.height > list.contentY
            && footer.y < list.contentY + list.height;
    }

    Connections {
        target: column.listModel
        function onScrollToEndRequested() {
            // Read now: the model says only during this signal whether the
            // jump is the one of opening the chat.
            const instant = column.listModel.instantScroll;
            if (instant)
                column.screenState.list.openedAtNewest = true;
            column.requestEnd(!instant);
        }
        function onAnchorRequested(row) {
            Qt.callLater(column.keepAnchor, row);
        }
    }

    // A move to the end asked for and not made yet: it is made once, just
    // before the next frame is drawn, so that the rows of a burst that come
    // within one frame move the list once. Animated only when every request
    // since the last move was.
    property bool endPending: false
    property bool endPendingAnimated: false

    function requestEnd(animated) {
        if (endPending) {
            endPendingAnimated = endPendingAnimated && animated;
            return;
        }
        endPending = true;
        endPendingAnimated = animated;
        const window = list.Window.window;
        if (window)
            window.update();
        else
            Qt.callLater(column.flushEnd);
    }

    function flushEnd() {
        if (!endPending)
            return;
        endPending = false;
        scrollToEnd(endPendingAnimated);
    }

    Connections {
        target: list.Window.window
        function onAfterAnimating() {
            column.flushEnd();
        }
    }

    // Once per opening, as soon as the screen is shown with rows.
    function openAtNewest() {
        if (list.count === 0 || !screenState.list.onScreen || screenState.list.openedAtNewest)
            return;
        screenState.list.openedAtNewest = true;
        Qt.callLater(column.scrollToEnd, false);
    }

    function loadOlder() {
        if (!list.topInSight || list.count === 0 || !screenState.list.olderArmed || !screenState.list.onScreen)
            return;
        listModel.loadOlder();
    }

    function keepAnchor(row) {
        if (row >= 0 && row < list.count)
            list.positionViewAtIndex(row, ListView.Beginning);
    }

    // A clicked quote brings its original to the middle of the list; an
    // original that is not loaded leaves the list where it is.
    function scrollToMessage(wireId) {
        const row = listModel.rowOfWire(wireId);
        if (row < 0)
            return;
        endAnimation.stop();
        // A move to the end asked for before the click is dropped: the
        // reader asked for the quoted message since.
        endPending = false;
        list.followsEnd = false;
        const from = list.contentY;
        list.positionViewAtIndex(row, ListView.Center);
        glideToEnd = false;
        glideFrom(from, true);
    }

    function scrollToEnd(animated) {
        // Rows that come one after another (a burst of sends) are followed
        // without a glide: each glide first lays out the rows at its start
        // again, and the next row cuts it short anyway.
        const now = Date.now();
        if (endAnimation.running || now - column.lastEndScroll < 1000)
            animated = false;
        column.lastEndScroll = now;
        endAnimation.stop();
        autoScrolling = true;
        glideToEnd = true;
        const from = list.contentY;
        list.positionViewAtEnd();
        list.followsEnd = true;
        glideFrom(from, animated);
    }

    // The list was just put where it should stand: glide there from `from`.
    // Long jumps go at once: the rows in between are not laid out, so an
    // animated path over them would be guessed.
    function glideFrom(from, animated) {
        const to = list.contentY;
        if (!animated || Math.abs(to - from) < 1 || Math.abs(to - from) > list.height * 2) {
            autoScrolling = false;
            return;
        }
        autoScrolling = true;
        list.contentY = from;
        endAnimation.from = from;
        endAnimation.to = to;
        endAnimation.start();
    }
}
