import QtQuick
import QtQuick.Controls
import QtTest
import Kandro.ChatDetail
import Kandro.Testing

// The message menu opened on real rows of the chat screen: what it offers in
// a direct chat, and what its palette, Quote, Select and Delete do there.
Item {
    id: host
    width: 640
    height: 640

    Component {
        id: viewComponent
        ChatDetailView {
            anchors.fill: parent
        }
    }

    TestCase {
        id: test
        name: "MessageActions"
        when: windowShown

        property int chats: 0

        function openChat(count) {
            chats += 1;
            const peer = "menupeer" + chats;
            const id = TestChat.makeChat(peer, count, 0);
            const view = createTemporaryObject(viewComponent, host, {
                chatViewModel: TestChat.chatViewModel,
                appViewModel: TestChat.appViewModel,
                chatId: id
            });
            verify(view !== null);
            tryVerify(() => view.messageList.count === count);
            return view;
        }

        // The built row of `row` (0 is the oldest).
        function rowItem(view, row) {
            view.messageList.positionViewAtIndex(row, ListView.Contain);
            let item = null;
            tryVerify(() => (item = view.messageList.itemAtIndex(row)) !== null);
            return item;
        }

        function openMenu(row) {
            const bubble = findChild(row, "message.bubble");
            mouseClick(bubble, 5, 5, Qt.RightButton);
            const menu = findChild(row, "message.menu");
            tryVerify(() => menu.opened);
            // A person clicks what was drawn: the palette is laid out by the
            // first frame.
            waitForRendering(menu.contentItem);
            return menu;
        }

        function entryIds(menu) {
            const ids = [];
            for (let i = 0; i < menu.count; ++i) {
                const item = menu.itemAt(i);
                if (item && item.objectName.startsWith("message."))
                    ids.push(item.objectName);
            }
            return ids;
        }

        function entry(menu, name) {
            const item = findChild(menu.contentItem, name);
            verify(item !== null, name);
            return item;
        }

        function shoot(name) {
            const path = TestChat.screenshotPath(name);
            if (path === "")
                return;
            // The whole window: the menu stands in its overlay.
            let saved = false;
            verify(host.Window.window.contentItem.grabToImage(r => saved = r.saveToFile(path)));
            tryVerify(() => saved);
        }

        // A peer's message offers the palette and the actions the chat
        // hands on; a message without a wire id offers neither palette nor
        // Quote.
        function test_entriesOfADirectChat() {
            const view = openChat(3);
            const menu = openMenu(rowItem(view, 0));
            verify(findChild(menu.contentItem, "message.palette").visible);
            compare(entryIds(menu), ["message.palette", "message.menu.copy", "message.menu.quote",
                                     "message.menu.select", "message.menu.forward", "message.menu.delete"]);
            shoot("menu-palette");
            menu.close();
            tryVerify(() => !menu.visible);
        }

        // The first item called `name` under `item` that is shown.
        function shownChild(item, name) {
            if (!item)
                return null;
            if (item.objectName === name && item.visible)
                return item;
            const kids = item.children || [];
            for (let i = 0; i < kids.length; ++i) {
                const found = shownChild(kids[i], name);
                if (found)
                    return found;
            }
            return null;
        }

        function test_paletteAndChipReactOnTheRow() {
            const vm = TestChat.chatViewModel;
            TestChat.connectAs("me");
            try {
                tryCompare(TestChat.session, "connected", true, 10000);
                const view = openChat(2);
                let row = rowItem(view, 0);
                const menu = openMenu(row);
                mouseClick(findChild(menu.contentItem, "message.palette.\u{1F44D}"));
                tryVerify(() => !menu.visible);
                // The stored reaction comes back as the row's chip, the
                // user's own.
                tryVerify(() => (rowItem(view, 0).message.reactions || []).length === 1, 5000);
                row = rowItem(view, 0);
                compare(row.message.reactions[0].emoji, "\u{1F44D}");
                verify(row.message.reactions[0].mine);
                shoot("menu-chips");
                // Tapping the own chip takes the reaction back.
                let chip = null;
                tryVerify(() => (chip = findChild(rowItem(view, 0), "reactionChip.\u{1F44D}")) !== null);
                mouseClick(chip);
                tryVerify(() => (rowItem(view, 0).message.reactions || []).length === 0, 5000);

                // "+" offers any emoji in the reaction sheet; the pick reacts.
                const again = openMenu(rowItem(view, 0));
                // Each palette row has the button; the last row shows it.
                const more = shownChild(again.contentItem, "message.palette.more");
                verify(more !== null);
                mouseClick(more);
                tryVerify(() => !again.visible && view.reactionSheet.opened);
                view.reactionSheet.picked("\u{1F525}");
                view.reactionSheet.close();
                tryVerify(() => (rowItem(view, 0).message.reactions || []).length === 1, 5000);
                compare(rowItem(view, 0).message.reactions[0].emoji, "\u{1F525}");
            } finally {
                TestChat.disconnect();
                tryCompare(TestChat.session, "connected", false, 10000);
                // The old client closes after `connected` drops; a new session
                // started before then would be ignored.
                tryVerify(() => !TestChat.isDisconnecting(), 10000);
            }
        }

        // A clicked quote brings its original to the middle of the list; a
        // quote of a message that is not loaded leaves the list where it is.
        function test_aClickedQuoteShowsItsOriginal() {
            const view = openChat(40);
            const peer = "menupeer" + chats;
            const list = view.messageList;
            const quoting = (wire, text) => JSON.stringify({
                quote: { items: [{ message_id: wire, sender_id: peer, text: text }] },
                text: "about that"
            });
            TestChat.deliver(peer, quoting("w-" + peer + "-20", "message 20"));
            TestChat.deliver(peer, quoting("w-gone", "never loaded"));
            tryVerify(() => list.count === 42);

            const quoteOf = row => {
                const item = rowItem(view, row);
                const quote = findChild(item, "message.quote");
                tryVerify(() => quote.visible);
                return quote;
            };
            // The original (the 20th row) stands in the middle of the list.
            const originalInMiddle = () => {
                const original = list.itemAtIndex(19);
                if (!original)
                    return false;
                const middle = original.y + original.height / 2 - list.contentY;
                return Math.abs(middle - list.height / 2) < original.height;
            };
            // Not loaded: the list stays at the newest rows.
            let quote = quoteOf(41);
            mouseClick(quote, quote.width / 2, quote.height / 2);
            wait(300);
            verify(!originalInMiddle());
            const newest = list.itemAtIndex(41);
            verify(newest !== null && newest.y + newest.height > list.contentY
                   && newest.y < list.contentY + list.height, "still at the newest rows");

            quote = quoteOf(40);
            mouseClick(quote, quote.width / 2, quote.height / 2);
            tryVerify(originalInMiddle, 3000, "the original stands in the middle of the list");
        }

        function test_quoteWaitsInTheComposer() {
            const view = openChat(2);
            const state = view.screenState;
            const menu = openMenu(rowItem(view, 0));
            entry(menu, "message.menu.quote").triggered();
            tryCompare(state.composer.quote, "pendingQuoteText", "message 1");
            compare(state.composer.quote.pendingQuoteSender, "menupeer" + chats);
            const bar = findChild(view, "chatDetail.quoteBar");
            tryVerify(() => bar.visible);
            compare(findChild(bar, "chatDetail.quote.line.0").text, "menupeer" + chats + ": message 1");
            verify(!findChild(bar, "chatDetail.quote.more").visible);
            shoot("menu-quote-pending");
            const drop = findChild(bar, "chatDetail.quote.clear");
            mouseClick(drop);
            compare(state.composer.quote.pendingQuoteText, "");
            verify(!bar.visible);

            // Quoted again, it goes out with the next message and leaves
            // the composer.
            entry(openMenu(rowItem(view, 1)), "message.menu.quote").triggered();
            tryCompare(state.composer.quote, "pendingQuoteText", "message 2");
            const vm = TestChat.chatViewModel;
            vm.composer.setInputText("agreed");
            vm.composer.sendComposedMessage();
            tryVerify(() => view.messageList.count === 3, 5000);
            const sent = rowItem(view, 2);
            compare(sent.message.body, "agreed");
            compare(sent.message.quoteText, "message 2");
            tryCompare(state.composer.quote, "pendingQuoteText", "");
            shoot("menu-quote-sent");
        }

        // Quoting several selected messages: the bar names the first three
        // and counts the rest, each line cut to the bar's width.
        function test_theQuoteBarOfSeveralMessages_data() {
            return [{
                    "tag": "two",
                    "count": 2,
                    "lines": 2,
                    "more": ""
                }, {
                    "tag": "three",
                    "count": 3,
                    "lines": 3,
                    "more": ""
                }, {
                    "tag": "five",
                    "count": 5,
                    "lines": 3,
                    "more": "and 2 more"
                }];
        }

        function test_theQuoteBarOfSeveralMessages(data) {
            const view = openChat(5);
            const state = view.screenState;
            const peer = "menupeer" + chats;
            state.selection.selectMessage(String(rowItem(view, 0).message.id));
            for (let i = 1; i < data.count; ++i)
                state.selection.toggleSelection(String(rowItem(view, i).message.id));
            state.selection.quoteSelected();
            const bar = findChild(view, "chatDetail.quoteBar");
            tryVerify(() => bar.visible);
            compare(state.composer.quote.pendingQuoteLines.length, data.lines);
            for (let i = 0; i < data.lines; ++i) {
                const line = findChild(bar, "chatDetail.quote.line." + i);
                // Every third message of the chat is the user's own.
                compare(line.text, (i === 2 ? "You" : peer) + ": message " + (i + 1));
                verify(line.mapToItem(bar, line.width, 0).x <= bar.width);
            }
            verify(findChild(bar, "chatDetail.quote.line." + data.lines) === null);
            const more = findChild(bar, "chatDetail.quote.more");
            compare(more.visible, data.more !== "");
            compare(more.text, data.more);
            const clear = findChild(bar, "chatDetail.quote.clear");
            verify(clear.mapToItem(bar, clear.width, 0).x <= bar.width);
            if (data.count === 5)
                shoot("quote-bar-several");
            mouseClick(clear);
            verify(!state.composer.quote.hasPendingQuote);
            verify(!bar.visible);
        }

        // A chain of replies, each quoting the one before: the newest shows
        // the five before it, nested, and no further.
        function test_nestedQuotesInTheChat() {
            const view = openChat(1);
            const peer = "menupeer" + chats;
            const list = view.messageList;
            let quoted = "w-" + peer + "-1";
            for (let i = 1; i <= 6; ++i) {
                TestChat.deliver(peer, JSON.stringify({
                    quote: { items: [{ message_id: quoted, sender_id: peer, text: "x" }] },
                    text: "reply " + i
                }));
                tryVerify(() => list.count === i + 1);
                quoted = rowItem(view, i).message.wireId;
            }
            const newest = rowItem(view, 6);
            let block = findChild(newest, "message.quote");
            tryVerify(() => block.visible);
            const shown = [];
            while (block) {
                shown.push(block.items[0].text);
                const nested = findChild(block, "quote.nested");
                block = nested && nested.active ? nested.item : null;
            }
            compare(shown, ["reply 5", "reply 4", "reply 3", "reply 2", "reply 1"]);
            shoot("nested-quotes");
        }

        function test_selectStartsSelectionWithTheRow() {
            const view = openChat(3);
            const state = view.screenState;
            const first = rowItem(view, 0);
            const menu = openMenu(first);
            entry(menu, "message.menu.select").triggered();
            verify(state.selection.isSelecting);
            compare(state.selection.selectedMessageIds.length, 1);
            compare(state.selection.selectedMessageIds[0].toLowerCase(), String(first.message.id).toLowerCase());
            tryVerify(() => rowItem(view, 0).isSelected);
            // Taps while selecting tick and untick rows.
            mouseClick(rowItem(view, 1), 30, 10);
            compare(state.selection.selectedMessageIds.length, 2);
            mouseClick(rowItem(view, 0), 30, 10);
            compare(state.selection.selectedMessageIds.length, 1);
            verify(!rowItem(view, 0).isSelected);
            // The menu does not open while selecting.
            mouseClick(findChild(rowItem(view, 1), "message.bubble"), 5, 5, Qt.RightButton);
            compare(findChild(rowItem(view, 1), "message.menu"), null);
            state.selection.cancelSelection();
        }

        function test_deleteAsksAndRemovesTheRow() {
            const view = openChat(3);
            const first = rowItem(view, 0);
            const menu = openMenu(first);
            entry(menu, "message.menu.delete").triggered();
            const dialog = view.confirmations.deleteMessages;
            tryVerify(() => dialog.opened);
            compare(view.screenState.selection.selectedMessageIds.length, 1);
            mouseClick(findChild(dialog.footer, "chatDetail.deleteMessages.forMe"));
            tryVerify(() => view.messageList.count === 2, 5000);
            compare(rowItem(view, 0).message.body, "message 2");
        }

        // A received post or group message offers Report while the service
        // names a moderation account; the sheet opens on the post (the
        // channel, no user) or the message (its writer and the group), and
        // offers to leave either room afterwards.
        function test_reportOpensOnTheRoomsSubject_data() {
            return [
                { tag: "channel post", kind: "channel", target: "post", withUser: false },
                { tag: "group message", kind: "group", target: "message", withUser: true }
            ];
        }

        function test_reportOpensOnTheRoomsSubject(data) {
            chats += 1;
            const room = "g-report" + chats;
            const id = TestChat.makeRoom(room, data.kind, "");
            const view = createTemporaryObject(viewComponent, host, {
                chatViewModel: TestChat.chatViewModel,
                appViewModel: TestChat.appViewModel,
                chatId: id
            });
            verify(view !== null);
            const vm = TestChat.chatViewModel;
            TestChat.connectAs("me");
            try {
                tryCompare(TestChat.session, "connected", true, 10000);
                tryCompare(view.screenState.capabilities, "takesReports", true, 5000);
                TestChat.addPost(id, "r-1", "buy followers here", "", "", "");
                tryVerify(() => view.messageList.count === 1);
                const menu = openMenu(rowItem(view, 0));
                entry(menu, "message.report").triggered();
                let sheet = null;
                tryVerify(() => (sheet = view.reportSheet) !== null && sheet.opened);
                compare(sheet.target, data.target);
                compare(sheet.room, room);
                // The fixture's room posts are written by the room itself.
                compare(sheet.user, data.withUser ? room : "");
                compare(sheet.messageId, "r-1");
                verify(sheet.leaveAction !== null);
                if (data.kind === "channel")
                    shoot("report-sheet-post");
                sheet.close();
                tryVerify(() => view.reportSheet === null);
            } finally {
                TestChat.disconnect();
                tryCompare(TestChat.session, "connected", false, 10000);
                tryVerify(() => !TestChat.isDisconnecting(), 10000);
            }
        }
    }
}
