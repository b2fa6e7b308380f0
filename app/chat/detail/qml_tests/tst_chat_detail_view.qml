import QtQuick
import QtQuick.Controls
import QtTest
import Kandro.ChatDetail
import Kandro.Testing

Item {
    id: host
    width: 640
    height: 560

    Component {
        id: viewComponent
        ChatDetailView {
            anchors.fill: parent
        }
    }

    // A screen state with only what the area under the list reads.
    Component {
        id: areaComponent
        BottomArea {
            width: host.width
            chatViewModel: TestChat.chatViewModel
            draft: null
            screenState: QtObject {
                property string kind: "direct"
                readonly property QtObject capabilities: QtObject {
                    property string bottomArea: "bar"
                    property string bottomBar: "linkDevice"
                    property bool writable: true
                }
                readonly property QtObject composer: QtObject {
                    property bool isInputFocused: false
                    function composerTextChanged(text) {}
                    function endTyping() {}
                }
            }
        }
    }

    Component {
        id: layerComponent
        Item {
            anchors.fill: parent
        }
    }

    Component {
        id: spyComponent
        SignalSpy {}
    }

    // Counts the moves of a list back up (towards its start).
    Component {
        id: backwardsComponent
        Connections {
            property real last: 0
            property int backwards: 0
            function onContentYChanged() {
                if (target.contentY < last - 0.5)
                    ++backwards;
                last = target.contentY;
            }
        }
    }

    // Delivers `total` rows to `peer`, each in an event-loop turn of its own
    // (as rows reach the app from the network), and counts the moves of
    // `list` made outside the preparation of a frame. Made before the list,
    // so that it hears of each frame before the list does.
    Component {
        id: burstComponent
        Item {
            id: burst
            property string peer
            property int total: 0
            property int sent: 0
            property Item list: null
            property int moves: 0
            property int movesOutsideFrames: 0
            property bool inFrame: false
            readonly property bool done: sent === total
            readonly property var frameOver: () => burst.inFrame = false

            function start() {
                timer.start();
            }

            Timer {
                id: timer
                interval: 1
                repeat: true
                onTriggered: {
                    if (burst.sent === burst.total) {
                        stop();
                        return;
                    }
                    burst.sent += 1;
                    TestChat.deliver(burst.peer, "quick " + burst.sent);
                }
            }
            Connections {
                target: burst.list
                function onContentYChanged() {
                    if (burst.sent === 0)
                        return;
                    burst.moves += 1;
                    if (!burst.inFrame)
                        burst.movesOutsideFrames += 1;
                }
            }
            // A frame is being prepared from here until the turn ends.
            Connections {
                target: burst.Window.window
                function onAfterAnimating() {
                    burst.inFrame = true;
                    Qt.callLater(burst.frameOver);
                }
            }
        }
    }

    TestCase {
        id: test
        name: "ChatDetailView"
        when: windowShown

        property int chats: 0

        function openChat(count, unread) {
            chats += 1;
            const peer = "peer" + chats;
            const id = TestChat.makeChat(peer, count, unread || 0);
            const view = createTemporaryObject(viewComponent, host, {
                chatViewModel: TestChat.chatViewModel,
                appViewModel: TestChat.appViewModel,
                chatId: id
            });
            verify(view !== null);
            return { view: view, id: id, peer: peer, list: view.messageList, model: view.listModel };
        }

        function bodyAt(chat, row) {
            const item = chat.list.itemAtIndex(row);
            return item ? item.message.body : undefined;
        }

        // The row shown at the top edge of the list.
        function topRow(chat) {
            const list = chat.list;
            return list.indexAt(list.width / 2, list.contentY + list.topMargin + 4);
        }

        // The newest row as the model holds it (its view may not be built).
        function lastBody(chat) {
            if (chat.model.count === 0)
                return undefined;
            // The `message` role follows `rowId` (Qt.UserRole + 1).
            const row = chat.model.data(chat.model.index(chat.model.count - 1, 0), 0x100 + 2);
            return row ? row.body : undefined;
        }

        function messageAt(chat, row) {
            const item = chat.list.itemAtIndex(row);
            return item ? item.message : undefined;
        }

        function test_opensAtTheNewestHundredRows() {
            const chat = openChat(250, 4);
            tryCompare(chat.model, "count", 100);
            tryVerify(() => chat.view.screenState.list.endInSight, 5000, "lands on the end mark");
            tryVerify(() => bodyAt(chat, 99) === "message 250");
            compare(chat.model.count, 100);
            // The first row of the window is the 151st message.
            chat.list.positionViewAtBeginning();
            tryVerify(() => bodyAt(chat, 0) === "message 151");
            // Opening marked the chat read and made it the visible chat.
            compare(TestChat.unreadCount(chat.id), 0);
            compare(TestChat.visibleChatId(), chat.id);
            compare(chat.view.screenState.header.title, chat.peer);
        }

        function test_reachingTheTopAddsOlderPagesAndKeepsThePlace() {
            const chat = openChat(250);
            tryCompare(chat.model, "count", 100);
            tryVerify(() => chat.view.screenState.list.endInSight);
            tryVerify(() => chat.view.screenState.list.olderArmed, 5000, "older pages armed");
            chat.list.positionViewAtBeginning();
            tryCompare(chat.model, "count", 200);
            // The row that was first is still at the top edge.
            tryVerify(() => {
                const m = messageAt(chat, topRow(chat));
                return m !== undefined && m.body === "message 151";
            }, 5000, "the previous first row stays at the top");
            verify(!chat.view.screenState.list.endInSight);

            // The next page brings the rest; local pages are spaced apart, so
            // the top is reached again until it lands.
            tryVerify(() => {
                if (chat.model.count === 250)
                    return true;
                chat.list.positionViewAtIndex(3, ListView.Beginning);
                chat.list.positionViewAtBeginning();
                return false;
            }, 5000, "the last page");
            tryVerify(() => {
                const m = messageAt(chat, topRow(chat));
                return m !== undefined && m.body === "message 51";
            }, 5000, "the first row of the previous page stays at the top");

        }

        // The focused message list scrolls by keyboard: Page Up and Page
        // Down by most of a screen, Home to the first row, End back to the
        // newest. A notch of the wheel moves it by the desktop's three rows,
        // not by a part of one.
        function test_theListScrollsByKeyboardAndWheel() {
            const chat = openChat(60);
            tryCompare(chat.model, "count", 60);
            tryVerify(() => chat.view.screenState.list.endInSight);
            const list = chat.list;
            list.forceActiveFocus(Qt.TabFocusReason);
            verify(list.activeFocus);
            tryVerify(() => list.atYEnd, 5000, "settled at the end");
            const end = list.contentY;
            keyClick(Qt.Key_PageUp);
            verify(Math.abs(end - list.contentY - list.height * 0.9) < 2, "Page Up moved " + (end - list.contentY));
            tryVerify(() => !chat.view.screenState.list.endInSight);
            keyClick(Qt.Key_PageDown);
            verify(Math.abs(list.contentY - end) < 2, "Page Down came back to " + list.contentY);
            keyClick(Qt.Key_Home);
            tryVerify(() => topRow(chat) === 0, 5000, "Home went to the first row");

            mouseWheel(list, list.width / 2, list.height / 2, 0, -120);
            const moved = topRow(chat);
            verify(moved >= 2 && moved <= 4, "one notch moved " + moved + " rows");
            mouseWheel(list, list.width / 2, list.height / 2, 0, 120);
            compare(topRow(chat), 0);
            verify(list.activeFocus);

            keyClick(Qt.Key_End);
            tryVerify(() => chat.view.screenState.list.endInSight, 5000, "End went to the newest");
        }

        function test_incomingMessageScrollsOnlyWhileAtTheEnd() {
            const chat = openChat(250);
            tryCompare(chat.model, "count", 100);
            tryVerify(() => chat.view.screenState.list.endInSight);

            TestChat.deliver(chat.peer, "hello at the end");
            tryVerify(() => lastBody(chat) === "hello at the end");
            tryVerify(() => chat.view.screenState.list.endInSight, 5000, "followed the new row");
            tryVerify(() => chat.list.atYEnd, 5000, "settled at the end");

            // Scrolled up, a new message leaves the reader's place alone.
            chat.list.positionViewAtIndex(20, ListView.Beginning);
            tryVerify(() => !chat.view.screenState.list.endInSight);
            const readBefore = messageAt(chat, topRow(chat)).id;
            const scrolls = createTemporaryObject(spyComponent, test, {
                target: chat.model,
                signalName: "scrollToEndRequested"
            });
            TestChat.deliver(chat.peer, "hello while reading");
            tryVerify(() => lastBody(chat) === "hello while reading");
            compare(scrolls.count, 0, "no scroll was asked for");
            verify(!chat.view.screenState.list.endInSight, "did not follow the new row");
            compare(messageAt(chat, topRow(chat)).id, readBefore);
        }

        function test_aChatAtTheEndFollowsABurstOfIncomingRows() {
            const chat = openChat(30);
            tryCompare(chat.model, "count", 30);
            tryVerify(() => chat.view.screenState.list.endInSight, 5000, "opened at the end");
            tryVerify(() => chat.list.atYEnd, 5000, "settled at the end");

            // Each row reaches the model before the next arrives, as over the
            // network; the view never gets a quiet moment to catch up.
            for (let i = 1; i <= 200; ++i) {
                TestChat.deliver(chat.peer, "burst " + i);
                tryVerify(() => lastBody(chat) === "burst " + i, 5000, "row " + i + " listed");
            }
            tryVerify(() => chat.list.atYEnd, 5000, "still at the end after the burst");
            verify(chat.view.screenState.list.endInSight);
            tryVerify(() => bodyAt(chat, chat.model.count - 1) === "burst 200", 5000,
                      "the newest row is on screen");
        }

        // Rows that follow each other closely are followed without a glide:
        // a glide first puts the list back where it was and lays those rows
        // out again, for every row of the burst.
        function test_aBurstIsFollowedWithoutGliding() {
            const chat = openChat(30);
            tryCompare(chat.model, "count", 30);
            tryVerify(() => chat.view.screenState.list.endInSight, 5000, "opened at the end");
            tryVerify(() => chat.list.atYEnd, 5000, "settled at the end");
            TestChat.deliver(chat.peer, "burst 0");
            tryVerify(() => lastBody(chat) === "burst 0");
            tryVerify(() => chat.list.atYEnd, 5000, "at the end after the first row");

            const watch = createTemporaryObject(backwardsComponent, test, {
                target: chat.list,
                last: chat.list.contentY
            });
            for (let i = 1; i <= 20; ++i) {
                TestChat.deliver(chat.peer, "burst " + i);
                tryVerify(() => lastBody(chat) === "burst " + i, 5000, "row " + i + " listed");
            }
            tryVerify(() => chat.list.atYEnd, 5000, "at the end after the burst");
            tryVerify(() => bodyAt(chat, chat.model.count - 1) === "burst 20");
            compare(watch.backwards, 0, "the list never went back up");
        }

        // Rows that come in turns of their own all show, and the list goes
        // to their end only while a frame is prepared, once for all the rows
        // since the last frame: each move lays the list out and makes the
        // new rows.
        function test_aBurstMovesTheListOnlyWhenAFrameIsPrepared() {
            const burst = createTemporaryObject(burstComponent, host, {
                total: 40
            });
            const chat = openChat(30);
            burst.peer = chat.peer;
            burst.list = chat.list;
            tryCompare(chat.model, "count", 30);
            tryVerify(() => chat.view.screenState.list.endInSight, 5000, "opened at the end");
            tryVerify(() => chat.list.atYEnd, 5000, "settled at the end");
            // A first row glides; the burst's rows follow it without a glide.
            TestChat.deliver(chat.peer, "quick 0");
            tryVerify(() => lastBody(chat) === "quick 0");
            tryVerify(() => chat.list.atYEnd, 5000, "at the end after the first row");
            const watch = createTemporaryObject(backwardsComponent, test, {
                target: chat.list,
                last: chat.list.contentY
            });
            burst.start();
            tryVerify(() => burst.done, 10000, "all delivered");
            tryVerify(() => lastBody(chat) === "quick 40", 5000, "the last row listed");
            tryVerify(() => chat.list.atYEnd, 5000, "at the end after the burst");
            tryVerify(() => bodyAt(chat, chat.model.count - 1) === "quick 40", 5000, "the newest row on screen");
            verify(chat.view.screenState.list.endInSight);
            compare(watch.backwards, 0, "the list never went back up");
            verify(burst.moves > 0, "the list followed the rows");
            compare(burst.movesOutsideFrames, 0, "moves outside a frame's preparation");
        }

        // The connection down, the composer stays and says so: what is
        // written waits for the connection.
        function test_disconnectedDirectChatKeepsTheComposerAndSaysSo() {
            const chat = openChat(3);
            tryCompare(chat.model, "count", 3);
            const area = findChild(chat.view, "chatDetail.bottomArea");
            verify(area !== null);
            compare(chat.view.screenState.capabilities.bottomArea, "bar");
            verify(!chat.view.screenState.capabilities.connected);
            tryVerify(() => findChild(area, "chatDetail.composerRow") !== null);
            verify(area.visible);
            const notice = findChild(area, "chatDetail.notConnected");
            verify(notice !== null);
            verify(notice.visible);
            compare(notice.text, "Not connected. Messages you send wait and go out when the connection is back.");
        }

        // The video note square (and what it draws with) is built only once
        // a video note is recorded in the chat: a chat that is only read
        // costs none of it.
        function test_noVideoNoteSquareUntilOneIsRecorded() {
            const layer = createTemporaryObject(layerComponent, host);
            const area = createTemporaryObject(areaComponent, host, {
                recordingLayer: layer
            });
            area.screenState.capabilities.bottomBar = "composer";
            tryVerify(() => findChild(area, "chatDetail.composerRow") !== null);
            compare(findChild(layer, "recording.overlay"), null);
            compare(findChild(area, "recording.overlay"), null);
        }

        // A device that still has to be linked gets the link bar in place
        // of the composer, and the composer back once the bar goes.
        function test_theLinkBarStandsInPlaceOfTheComposer() {
            const area = createTemporaryObject(areaComponent, host);
            let bar = null;
            tryVerify(() => (bar = findChild(area, "chatDetail.linkDevice")) !== null);
            verify(bar.visible);
            compare(bar.text, "Link this device to send");
            verify(findChild(area, "chatDetail.composerRow") === null);
            verify(area.implicitHeight > 0);

            area.screenState.capabilities.bottomBar = "composer";
            tryVerify(() => findChild(area, "chatDetail.composerRow") !== null);
            tryVerify(() => findChild(area, "chatDetail.linkDevice") === null);

            area.screenState.capabilities.bottomArea = "none";
            tryVerify(() => !area.visible);
        }

        function test_unreadableHistoryIsShownAsSuchNotAsAnEmptyChat() {
            const chat = openChat(3);
            tryCompare(chat.model, "count", 3);
            const banner = findChild(chat.view, "historyReadError");
            verify(banner !== null);
            verify(!banner.visible);
            TestChat.setHistoryReadable(false);
            try {
                chat.model.reload();
                verify(chat.model.historyReadError !== "");
                tryVerify(() => banner.visible && banner.height > 0);
            } finally {
                TestChat.setHistoryReadable(true);
            }
            chat.model.reload();
            compare(chat.model.historyReadError, "");
            tryVerify(() => !banner.visible);
            tryCompare(chat.model, "count", 3);
        }

        function test_closedRoomShowsItsNotice_data() {
            return [
                { tag: "deleted group", kind: "group", state: "deleted", text: "This group was deleted" },
                { tag: "deleted channel", kind: "channel", state: "deleted", text: "This channel was deleted" },
                { tag: "left group", kind: "group", state: "left", text: "You are no longer in this group" },
                { tag: "left channel", kind: "channel", state: "left", text: "You are no longer in this channel" },
                { tag: "other state", kind: "group", state: "kicked", text: "You are no longer in this group" }
            ];
        }

        function test_closedRoomShowsItsNotice(data) {
            chats += 1;
            const id = TestChat.makeRoom("g-room" + chats, data.kind, data.state);
            const view = createTemporaryObject(viewComponent, host, {
                chatViewModel: TestChat.chatViewModel,
                appViewModel: TestChat.appViewModel,
                chatId: id
            });
            compare(view.screenState.capabilities.bottomArea, "closedRoom");
            let notice = null;
            tryVerify(() => (notice = findChild(view, "chatDetail.roomClosed")) !== null);
            compare(notice.text, data.text);
            verify(notice.visible);
        }

        // A one-to-one chat's header menu starts a check with the peer (with
        // no client here it ends at once as declined) and opens the safety
        // code; a group has neither.
        function test_theHeaderMenuOfADirectChatOffersTheKeyChecks() {
            const chat = openChat(1);
            const button = findChild(chat.view, "chatDetail.menuButton");
            verify(button.visible);
            verify(chat.view.verifyPrompts.active);
            mouseClick(button);
            const menu = chat.view.header.menu;
            tryCompare(menu, "opened", true);
            const verifyItem = menu.itemAt(0);
            compare(verifyItem.objectName, "chatDetail.verify");
            compare(menu.itemAt(1).objectName, "chatDetail.safetyCode");
            mouseClick(verifyItem);
            tryCompare(chat.view.verifyPrompts, "step", "cancelled");
            tryVerify(() => chat.view.verifyPrompts.cancelledAlert !== null && chat.view.verifyPrompts.cancelledAlert.opened);
            chat.view.verifyPrompts.cancelledAlert.close();
            tryCompare(chat.view.verifyPrompts, "step", "");

            chats += 1;
            const room = createTemporaryObject(viewComponent, host, {
                chatViewModel: TestChat.chatViewModel,
                appViewModel: TestChat.appViewModel,
                chatId: TestChat.makeRoom("g-room" + chats, "group", "active")
            });
            verify(!findChild(room, "chatDetail.menuButton").visible);
            verify(!room.verifyPrompts.active);
        }

        // A freshly opened chat has made none of its sheets and alerts; each
        // is made when first shown, and the same one shows again after it
        // has closed.
        function test_sheetsAreMadeWhenFirstShownAndKept_data() {
            return [
                {
                    tag: "safety code",
                    sheet: view => view.safetyCodeSheet,
                    show: view => view.header.safetyCodeRequested(),
                    hide: view => view.safetyCodeSheet.close()
                },
                {
                    tag: "attachment chooser",
                    sheet: view => findChild(view, "chatDetail.bottomArea").attachmentChooser,
                    show: view => view.screenState.composer.draft.showAttachmentPicker = true,
                    hide: view => view.screenState.composer.draft.showAttachmentPicker = false
                }
            ];
        }
        function test_sheetsAreMadeWhenFirstShownAndKept(data) {
            const view = openChat(3).view;
            const area = findChild(view, "chatDetail.bottomArea");
            for (const made of [view.safetyCodeSheet, view.postCropSheet, view.draftCropSheet,
                                area.attachmentChooser, area.mediaSendSheet, area.oversizedVideoAlert])
                compare(made, null);
            data.show(view);
            const sheet = data.sheet(view);
            verify(sheet !== null);
            tryCompare(sheet, "opened", true);
            data.hide(view);
            tryCompare(sheet, "visible", false);
            data.show(view);
            compare(data.sheet(view), sheet);
            tryCompare(sheet, "opened", true);
            data.hide(view);
            tryCompare(sheet, "visible", false);
        }

        // The header at the keyboard: the title is a stop of Tab whose
        // Return asks for the chat's information, Tab goes on to the menu
        // button, Space opens the menu and Escape closes it.
        function test_theHeaderByKeyboard() {
            const chat = openChat(1);
            const title = findChild(chat.view, "chatDetail.titleButton");
            const button = findChild(chat.view, "chatDetail.menuButton");
            const info = createTemporaryObject(spyComponent, test, {
                target: chat.view.header,
                signalName: "infoRequested"
            });
            const focused = () => host.Window.activeFocusItem;
            title.forceActiveFocus(Qt.TabFocusReason);
            keyClick(Qt.Key_Tab);
            compare(focused(), button);
            keyClick(Qt.Key_Space);
            const menu = chat.view.header.menu;
            tryCompare(menu, "opened", true);
            keyClick(Qt.Key_Escape);
            tryCompare(menu, "visible", false);
            button.forceActiveFocus(Qt.TabFocusReason);
            keyClick(Qt.Key_Backtab, Qt.ShiftModifier);
            compare(focused(), title);
            compare(info.count, 0);
            keyClick(Qt.Key_Return);
            compare(info.count, 1);
        }

        // The user's own bubbles take the fill of the wallpaper shown behind
        // them; the peer's bubbles keep theirs.
        function test_ownBubblesTakeTheWallpapersTint() {
            const chat = openChat(3);
            const bubbleAt = row => {
                const item = chat.list.itemAtIndex(row);
                return item ? findChild(item, "message.bubble") : null;
            };
            const own = () => bubbleAt(2);
            const peer = () => bubbleAt(0);
            tryVerify(() => own() !== null && peer() !== null);
            const peerFill = peer().color;
            chat.view.screenState.list.wallpaper = "sky";
            tryVerify(() => Qt.colorEqual(own().color, "#C4DDFA"), 5000, "own bubbles take the wallpaper's tint");
            verify(Qt.colorEqual(peer().color, peerFill), "the peer's bubbles keep their fill");
            chat.view.screenState.list.wallpaper = "none";
            tryVerify(() => Qt.colorEqual(own().color, Qt.rgba(0, 0x7A / 255, 1, 0.15)));
        }

        // Rows of messages that wait for their key, whose key never comes, or
        // that came in the clear, as the user sees them; the waiting row turns
        // into its text in place once the key arrives.
        function test_encryptionMarksShowInTheRows() {
            chats += 1;
            const peer = "peer" + chats;
            const id = TestChat.makeEncryptionChat(peer);
            const view = createTemporaryObject(viewComponent, host, {
                chatViewModel: TestChat.chatViewModel,
                appViewModel: TestChat.appViewModel,
                chatId: id
            });
            const list = view.messageList;
            tryVerify(() => list.count === 5 && list.itemAtIndex(4) !== null);
            const childAt = (row, name) => {
                const item = list.itemAtIndex(row);
                return item ? findChild(item, name) : null;
            };
            const shown = (row, name) => {
                const c = childAt(row, name);
                return c !== null && c.visible;
            };
            tryVerify(() => shown(1, "message.waitingForKey"));
            compare(childAt(1, "message.waitingTitle").text, "Waiting for the key\u2026");
            verify(shown(2, "message.waitingForKey"));
            compare(childAt(2, "message.waitingTitle").text, "Sent before this device was linked");
            verify(shown(3, "message.notEncrypted"));
            for (const row of [0, 1, 2, 4])
                verify(!shown(row, "message.notEncrypted"), "row " + row + " is encrypted");
            verify(!shown(0, "message.waitingForKey"));
            verify(!shown(3, "message.waitingForKey"));

            const shot = TestChat.screenshotPath("encryption-marks");
            if (shot !== "") {
                let saved = false;
                verify(host.grabToImage(r => saved = r.saveToFile(shot)));
                tryVerify(() => saved);
            }

            TestChat.releaseWaiting(id, "w-" + peer + "-wait", "The key came");
            tryVerify(() => !shown(1, "message.waitingForKey"));
            compare(list.count, 5);
            compare(messageAt({ list: list }, 1).body, "The key came");

            const after = TestChat.screenshotPath("encryption-marks-released");
            if (after !== "") {
                let saved = false;
                verify(host.grabToImage(r => saved = r.saveToFile(after)));
                tryVerify(() => saved);
            }
        }

        function test_fieldFocusAndTheScreenFlagFollowEachOther() {
            const vm = TestChat.chatViewModel;
            TestChat.connectAs("me");
            try {
                tryCompare(TestChat.session, "connected", true, 10000);
                const chat = openChat(2);
                const state = chat.view.screenState;
                tryCompare(state.capabilities, "bottomArea", "bar");
                let field = null;
                tryVerify(() => (field = findChild(chat.view, "chatDetail.messageField")) !== null);
                tryVerify(() => field.activeFocus, 5000, "the field takes the keyboard on opening");
                verify(state.composer.isInputFocused);

                // The keyboard goes elsewhere: the flag follows.
                chat.list.forceActiveFocus();
                verify(!field.activeFocus);
                verify(!state.composer.isInputFocused);

                // Setting the flag brings the keyboard back to the field.
                state.composer.isInputFocused = true;
                verify(field.activeFocus);
            } finally {
                TestChat.disconnect();
                tryCompare(TestChat.session, "connected", false, 10000);
                // The old client closes after `connected` drops; a new session
                // started before then would be ignored.
                tryVerify(() => !TestChat.isDisconnecting(), 10000);
            }
        }

        // The send button sends the composer's text without the white space
        // around it, and a text of nothing but white space not at all; the
        // composer is empty after either.
        function test_theSendButtonSendsTheTrimmedText() {
            const vm = TestChat.chatViewModel;
            TestChat.connectAs("me");
            try {
                tryCompare(TestChat.session, "connected", true, 10000);
                const chat = openChat(1);
                tryCompare(chat.model, "count", 1);
                tryCompare(chat.view.screenState.capabilities, "bottomArea", "bar");
                let send = null;
                tryVerify(() => (send = findChild(chat.view, "chatDetail.send")) !== null);

                vm.composer.setInputText("   ");
                tryVerify(() => send.visible && send.enabled);
                mouseClick(send);
                compare(vm.composer.inputText, "");

                vm.composer.setInputText("hello\n");
                tryVerify(() => send.visible && send.enabled);
                mouseClick(send);
                compare(vm.composer.inputText, "");
                tryVerify(() => lastBody(chat) === "hello", 5000, "sent without the line break");
                compare(chat.model.count, 2, "the blank text added no row");
            } finally {
                TestChat.disconnect();
                tryCompare(TestChat.session, "connected", false, 10000);
                // The old client closes after `connected` drops; a new session
                // started before then would be ignored.
                tryVerify(() => !TestChat.isDisconnecting(), 10000);
            }
        }

        function findChild(item, name) {
            if (item.objectName === name)
                return item;
            for (let i = 0; i < item.children.length; ++i) {
                const found = findChild(item.children[i], name);
                if (found)
                    return found;
            }
            return null;
        }
    }
}
