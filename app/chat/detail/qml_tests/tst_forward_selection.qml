import QtQuick
import QtQuick.Controls
import QtTest
import Kandro.ChatDetail
import Kandro.Testing

// Forwarding on the chat screen: the forward sheet's typed ID and its user
// search, the selection bar that stands in for the composer, and the batch
// card that messages forwarded together arrive as.
Item {
    id: host
    width: 760
    height: 640

    Component {
        id: viewComponent
        ChatDetailView {
            anchors.fill: parent
        }
    }

    Component {
        id: sheetComponent
        ForwardMessageView {}
    }

    TestCase {
        id: test
        name: "ForwardSelection"
        when: windowShown

        property int chats: 0

        function openChat(count) {
            chats += 1;
            const id = TestChat.makeChat("fwdpeer" + chats, count, 0);
            const view = createTemporaryObject(viewComponent, host, {
                chatViewModel: TestChat.chatViewModel,
                appViewModel: TestChat.appViewModel,
                chatId: id
            });
            verify(view !== null);
            tryVerify(() => view.messageList.count === count);
            return view;
        }

        function rowItem(view, row) {
            view.messageList.positionViewAtIndex(row, ListView.Contain);
            let item = null;
            tryVerify(() => (item = view.messageList.itemAtIndex(row)) !== null);
            return item;
        }

        function shoot(name) {
            const path = TestChat.screenshotPath(name);
            if (path === "")
                return;
            let saved = false;
            verify(host.Window.window.contentItem.grabToImage(r => saved = r.saveToFile(path)));
            tryVerify(() => saved);
        }

        function typeText(text) {
            for (const ch of text)
                keyClick(ch);
        }

        function searchTexts() {
            return TestChat.searches().map(s => s.split("@")[0]);
        }

        // The typed ID keeps a-z, 0-9 and "_"; one search goes out 300 ms
        // after the last change; results stay until replaced; Cancel empties
        // them and picks nothing.
        function test_forwardSheetTypedIdAndSearch() {
            const vm = TestChat.chatViewModel;
            TestChat.connectAs("me");
            try {
                tryCompare(TestChat.session, "connected", true, 10000);
                let picked = [];
                const sheet = createTemporaryObject(sheetComponent, host, {
                    appViewModel: TestChat.appViewModel,
                    chatViewModel: vm,
                    excludingPeerKandroId: "fwdsource",
                    onPick: id => picked.push(id)
                });
                TestChat.recordSearches(sheet.model);
                const before = TestChat.searches().length;
                sheet.open();
                tryVerify(() => sheet.opened);
                const field = findChild(sheet.contentItem, "forwardMessage.kandroId.field");
                mouseClick(field);
                typeText("Ab C-1");
                compare(field.text, "abc1");
                compare(sheet.model.kandroId, "abc1");
                // The search waits for a pause of 300 ms after the last key.
                wait(150);
                compare(TestChat.searches().length, before, "nothing before the pause");
                tryVerify(() => TestChat.searches().length === before + 1, 3000);
                compare(searchTexts()[before], "abc1");
                wait(400);
                compare(TestChat.searches().length, before + 1, "only one search");

                TestChat.answerSearch(["abc1x"]);
                tryVerify(() => findChild(sheet.contentItem, "forwardMessage.found.abc1x") !== null);
                shoot("forward-sheet");
                typeText("2");
                compare(field.text, "abc12");
                // The earlier answer stays until the next one replaces it.
                verify(findChild(sheet.contentItem, "forwardMessage.found.abc1x") !== null);
                TestChat.answerSearch(["abc12z"]);
                tryVerify(() => findChild(sheet.contentItem, "forwardMessage.found.abc12z") !== null);
                verify(findChild(sheet.contentItem, "forwardMessage.found.abc1x") === null);
                compare(findChild(findChild(sheet.contentItem, "forwardMessage.found.abc12z"),
                                  "peerSearchRow").username, "abc12z");
                verify(findChild(sheet.contentItem, "forwardMessage.sendToId").enabled);

                // A found row fills the field and sends no search of its own.
                const searchesBefore = TestChat.searches().length;
                mouseClick(findChild(sheet.contentItem, "forwardMessage.found.abc12z"));
                tryCompare(field, "text", "abc12z");
                tryVerify(() => findChild(sheet.contentItem, "forwardMessage.found.abc12z") === null);
                wait(400);
                compare(TestChat.searches().length, searchesBefore);
                compare(picked.length, 0);

                mouseClick(findChild(sheet, "forwardMessage.cancel"));
                tryVerify(() => !sheet.visible);
                compare(picked.length, 0);
                compare(TestChat.appViewModel.userSearchResults.length, 0);
            } finally {
                TestChat.disconnect();
                tryCompare(TestChat.session, "connected", false, 10000);
                tryVerify(() => !TestChat.isDisconnecting(), 10000);
            }
        }

        // With no chat to offer the sheet says so instead of leaving the
        // section out silently; the line goes once a chat matches again.
        function test_forwardSheetWithNoChatToOffer() {
            const peer = "fwdempty" + (++chats);
            TestChat.makeChat(peer, 1, 0);
            const sheet = createTemporaryObject(sheetComponent, host, {
                appViewModel: TestChat.appViewModel,
                chatViewModel: TestChat.chatViewModel,
                excludingPeerKandroId: ""
            });
            sheet.open();
            tryVerify(() => sheet.opened);
            const line = findChild(sheet.contentItem, "forwardMessage.noChats");
            verify(line !== null);
            tryVerify(() => findChild(sheet.contentItem, "forwardMessage.chat." + peer) !== null);
            verify(!line.visible);

            mouseClick(findChild(sheet.contentItem, "forwardMessage.search"));
            typeText("nobody here");
            tryVerify(() => line.visible);
            compare(line.text, "No chats match \u201Cnobody here\u201D.");
            verify(findChild(sheet.contentItem, "forwardMessage.chat." + peer) === null);
            shoot("forward-sheet-no-chats");

            const search = findChild(sheet.contentItem, "forwardMessage.search");
            search.selectAll();
            keyClick(Qt.Key_Delete);
            tryVerify(() => !line.visible);
            verify(findChild(sheet.contentItem, "forwardMessage.chat." + peer) !== null);
            sheet.close();
        }

        // "Forward" of a GIF in the media picker: the sheet comes a moment
        // after the picker closed, leaves no chat out (the open one is
        // listed), and every way out drops the GIF.
        function test_gifForwardSheet() {
            const view = openChat(2);
            const other = "fwdpeer" + chats + "b";
            TestChat.makeChat(other, 1, 0);
            view.screenState.gifForward.requestGifForward(TestChat.writePicture("forwarded", "#4caf50"));
            compare(view.gifForwardSheet, null, "not before the picker has gone");
            let sheet = null;
            tryVerify(() => (sheet = view.gifForwardSheet) !== null && sheet.opened);
            compare(sheet.excludingPeerKandroId, "");
            tryVerify(() => findChild(sheet.contentItem, "forwardMessage.chat." + view.screenState.peerId) !== null);
            const target = findChild(sheet.contentItem, "forwardMessage.chat." + other);
            verify(target !== null);
            mouseClick(target);
            tryVerify(() => view.gifForwardSheet === null);
            compare(view.screenState.gifForward.gifToForward, "");

            // Cancel drops it too.
            view.screenState.gifForward.requestGifForward(TestChat.writePicture("again", "#2196f3"));
            tryVerify(() => (sheet = view.gifForwardSheet) !== null && sheet.opened);
            mouseClick(findChild(sheet, "forwardMessage.cancel"));
            tryVerify(() => view.gifForwardSheet === null);
            compare(view.screenState.gifForward.gifToForward, "");
        }

        // The bar replaces the composer while selecting; its buttons wait
        // for a selection; Copy ends selection mode; Forward opens the sheet
        // with the selection kept.
        function test_selectionBar() {
            const view = openChat(3);
            const state = view.screenState;
            state.selection.selectMessage(String(rowItem(view, 1).message.id));
            tryVerify(() => state.selection.isSelecting);
            mouseClick(rowItem(view, 0));
            tryCompare(state.selection.selectedMessageIds, "length", 2);
            const bar = findChild(view, "chatDetail.selectionBar");
            verify(bar.visible);
            compare(findChild(bar, "chatDetail.selection.count").text, "2 selected");
            shoot("selection-bar");

            mouseClick(findChild(bar, "chatDetail.selection.forward"));
            tryVerify(() => state.selection.showForwardSheet);
            let sheet = null;
            tryVerify(() => (sheet = view.forwardSheet) !== null && sheet.opened);
            sheet.close();
            tryVerify(() => !state.selection.showForwardSheet);
            verify(state.selection.isSelecting);
            compare(state.selection.selectedMessageIds.length, 2);

            // Unticking both leaves the mode on with the buttons off.
            mouseClick(rowItem(view, 0));
            mouseClick(rowItem(view, 1));
            tryCompare(state.selection.selectedMessageIds, "length", 0);
            verify(state.selection.isSelecting);
            verify(!findChild(bar, "chatDetail.selection.copy").enabled);
            verify(!findChild(bar, "chatDetail.selection.delete").enabled);

            mouseClick(rowItem(view, 2));
            tryCompare(state.selection.selectedMessageIds, "length", 1);
            mouseClick(findChild(bar, "chatDetail.selection.copy"));
            tryVerify(() => !state.selection.isSelecting);
            tryVerify(() => !bar.visible);
        }

        // Messages forwarded together arrive as one card; a tap while
        // selecting ticks all of them.
        function test_forwardedTogetherShowAsOneCard() {
            const view = openChat(1);
            const peer = "fwdpeer" + chats;
            const payload = (id, text) => JSON.stringify({
                "forward": {
                    "original_message_id": id,
                    "original_sender_id": "carol",
                    "original_sender_name": "Carol",
                    "batch_id": "B1",
                    "original_ts": 1700000000000
                },
                "text": text
            });
            TestChat.deliver(peer, payload("o1", "first"));
            TestChat.deliver(peer, payload("o2", "second"));
            tryVerify(() => view.messageList.count === 2);
            const row = rowItem(view, 1);
            const card = findChild(row, "chatDetail.forwardBatch.B1");
            verify(card !== null);
            verify(card.visible);
            compare(findChild(card, "forwardBatch.title").text, "\u21AA Forwarded from Carol");
            compare(card.rows.length, 2);
            shoot("batch-card-in");

            // A press-and-hold offers the card's actions by name.
            card.openMenu(10, 10);
            const menu = findChild(card, "forwardBatch.menu");
            tryVerify(() => menu.opened);
            compare(menu.count, 3);
            compare([0, 1, 2].map(i => menu.itemAt(i).text), ["Select", "Forward", "Delete"]);
            menu.close();
            tryVerify(() => !menu.visible);

            const state = view.screenState;
            state.selection.selectMessage(String(rowItem(view, 0).message.id));
            tryVerify(() => state.selection.isSelecting);
            mouseClick(card);
            tryCompare(state.selection.selectedMessageIds, "length", 3);
            verify(rowItem(view, 1).isSelected);
            mouseClick(card);
            tryCompare(state.selection.selectedMessageIds, "length", 1);

            // Forwarded on together, the copies stand as the user's own card
            // in the other chat, with the first origin kept.
            mouseClick(card);
            tryCompare(state.selection.selectedMessageIds, "length", 3);
            const target = "fwdtarget" + chats;
            const targetId = TestChat.makeChat(target, 0, 0);
            state.selection.requestForward(state.selection.selectedMessageIds);
            state.selection.forwardSelected(target);
            verify(!state.selection.isSelecting);
            const other = createTemporaryObject(viewComponent, host, {
                chatViewModel: TestChat.chatViewModel,
                appViewModel: TestChat.appViewModel,
                chatId: targetId
            });
            tryVerify(() => other.messageList.count === 1);
            const out = rowItem(other, 0);
            verify(out.isBatch);
            verify(out.forwardBatch.isOutgoing);
            compare(out.forwardBatch.rows.length, 3);
            compare(out.forwardBatch.title, "Forwarded \u00B7 3 messages");
            compare(out.forwardBatch.rows.map(r => r.body), ["first", "second", "message 1"]);
            verify(findChild(out, "chatDetail.forwardBatch." + out.forwardBatch.batchId) !== null);
            view.visible = false;
            shoot("batch-card-out");
        }
    }
}
