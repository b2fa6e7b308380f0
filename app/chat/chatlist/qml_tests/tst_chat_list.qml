import QtQuick
import QtQuick.Controls
import QtTest
import Kandro.ChatList
import Kandro.Root
import Kandro.Testing

Item {
    id: host
    width: 420
    height: 640

    Component {
        id: listComponent
        ChatListView {
            anchors.fill: parent
            appViewModel: TestModels.appViewModel
        }
    }
    Component {
        id: headerComponent
        ChatHeaderTitle {}
    }

    Component {
        id: columnComponent
        ChatsColumn {
            width: 380
            height: 560
            model: RootViewModel {
                services: RootServices
            }
        }
    }

    SignalSpy {
        id: chosen
        signalName: "chatChosen"
    }

    TestCase {
        id: test
        name: "ChatList"
        when: windowShown

        function init() {
            TestModels.clear();
            chosen.clear();
        }

        function find(root, name) {
            // Delegates and popups may appear on the next polish.
            tryVerify(() => findChild(root, name) !== null, 5000, "no item named " + name);
            const item = findChild(root, name);
            verify(item !== null, "no item named " + name);
            return item;
        }

        function launch() {
            const view = createTemporaryObject(listComponent, host);
            chosen.target = view;
            return view;
        }

        function test_noChatsYet() {
            const view = launch();
            verify(find(view, "chat.list.empty").visible);
            verify(!find(view, "chat.list.rows").visible);
            verify(find(view, "chat.list.search").visible);
        }

        function test_comingOnScreenReloadsTheChats() {
            const view = launch();
            const app = TestModels.appViewModel;
            const before = app.chatsVersion;
            view.visible = false;
            compare(app.chatsVersion, before);
            view.visible = true;
            compare(app.chatsVersion, before + 1);
        }

        function test_rowsShowPreviewTimeAndBadge() {
            const carolId = TestModels.addChat("carol", "Carol", "direct", 0, "", 90);
            const bob = TestModels.addChat("bob", "Bob", "direct", 3, "See you at six", 1);
            const view = launch();
            verify(find(view, "chat.list.rows").visible);
            const row = find(view, "chat.row.bob");
            compare(find(row, "chat.row.title").text, "Bob");
            compare(find(row, "chat.row.preview").text, "See you at six");
            verify(find(row, "chat.row.time").visible);
            verify(find(row, "chat.row.badge").visible);
            compare(find(row, "chat.row.badgeText").text, "3");
            const carol = find(view, "chat.row.carol");
            verify(!find(carol, "chat.row.preview").visible);
            verify(!find(carol, "chat.row.badge").visible);
            // A screen reader reads each row as one line, and the plus
            // button by what it opens.
            compare(find(view, "chat.list.row." + bob).Accessible.name, "Bob, 3 unread, See you at six");
            compare(find(view, "chat.list.row." + carolId).Accessible.name, "Carol");
            compare(find(view, "chat.list.newChat").Accessible.name, "New Chat");
            // The avatar's initial is part of its picture, not read before the title.
            verify(find(row, "avatar.text").Accessible.ignored);
            // Newest first.
            compare(view.listModel.data(view.listModel.index(0, 0), 258), "bob");

            mouseClick(find(view, "chat.list.row." + bob));
            compare(chosen.count, 1);
            compare(chosen.signalArguments[0][0], bob);
        }

        // At the keyboard: Tab goes from "+" to the rows as one stop, the
        // arrows move the focus from row to row, Return or Space opens the
        // focused chat, the Menu key its menu, and Tab goes on past the list.
        function test_rowsByKeyboard() {
            const carol = TestModels.addChat("carol", "Carol", "direct", 0, "", 90);
            const bob = TestModels.addChat("bob", "Bob", "direct", 0, "hi", 1);
            const dave = TestModels.addChat("dave", "Dave", "direct", 0, "", 200);
            const view = launch();
            const rows = find(view, "chat.list.rows");
            tryCompare(rows, "count", 3);
            const focused = () => host.Window.activeFocusItem;
            const row = id => find(view, "chat.list.row." + id);
            find(view, "chat.list.newChat").forceActiveFocus(Qt.TabFocusReason);
            keyClick(Qt.Key_Tab);
            compare(focused(), row(bob), "Tab from \"+\" to the first row");
            keyClick(Qt.Key_Down);
            compare(focused(), row(carol));
            keyClick(Qt.Key_Down);
            compare(focused(), row(dave));
            keyClick(Qt.Key_Up);
            compare(focused(), row(carol));
            compare(chosen.count, 0);
            keyClick(Qt.Key_Return);
            compare(chosen.count, 1);
            compare(chosen.signalArguments[0][0], carol);
            keyClick(Qt.Key_Up);
            keyClick(Qt.Key_Space);
            compare(chosen.count, 2);
            compare(chosen.signalArguments[1][0], bob);
            keyClick(Qt.Key_Menu);
            tryCompare(row(bob).menu, "opened", true);
            keyClick(Qt.Key_Escape);
            tryCompare(row(bob).menu, "visible", false);
            keyClick(Qt.Key_Tab);
            let inRows = false;
            for (let item = focused(); item !== null; item = item.parent)
                inRows = inRows || item === rows;
            verify(!inRows, "Tab stayed in the list on " + focused());
            keyClick(Qt.Key_Backtab, Qt.ShiftModifier);
            compare(focused(), row(bob), "Shift+Tab back to the row last focused");
        }

        function test_searchFiltersAndSaysWhenNothingMatches() {
            TestModels.addChat("alice", "Alice", "direct", 0, "hi", 5);
            TestModels.addChat("bob", "Bob", "direct", 0, "yo", 1);
            const view = launch();
            const search = find(view, "chat.list.search");
            mouseClick(search);
            keyClick(Qt.Key_A);
            keyClick(Qt.Key_L);
            compare(view.listModel.count, 1);
            verify(findChild(view, "chat.row.alice") !== null);
            keyClick(Qt.Key_Z);
            verify(find(view, "chat.list.noResults").visible);
            compare(find(find(view, "chat.list.noResults"), "unavailable.message").text,
                    "No chats matching \"alz\"");
        }

        // A chat found by the search gets a new message while the list is
        // filtered, then the search is cleared, over and over: each time the
        // other chats come back around it and the people and channels the
        // service found go from below the rows, so the list moves its footer
        // while the found rows that went are being deleted.
        function test_clearingTheSearchAfterAFoundChatChanged() {
            for (let i = 0; i < 6; ++i)
                TestModels.addChat("peer" + i, "Peer " + i, "direct", 0, "hello", i + 1);
            const harbour = TestModels.addChat("harbour", "Harbour", "direct", 0, "ahoy", 30);
            const view = launch();
            const list = find(view, "chat.list.rows");
            for (let round = 0; round < 60; ++round) {
                view.listModel.search.text = "harb";
                TestModels.answerSearch(["harbourmaster", "harbourpilot"], ["Harbour news"]);
                compare(view.listModel.count, 1);
                verify(find(list, "chat.list.foundPerson.harbourpilot").visible);
                waitForItemPolished(list);
                verify(list.footerItem.height > 0);

                TestModels.receiveMessage(harbour, "round " + round);
                compare(view.listModel.count, 1);
                waitForItemPolished(list);

                view.listModel.search.text = "";
                compare(view.listModel.count, 7);
                compare(view.listModel.search.foundPeople.length, 0);
                // The found rows that went are deleted before the next frame
                // lays the list out, as when the event loop gets to them first.
                TestModels.deleteDeferred();
                waitForItemPolished(list);
            }
            const row = find(view, "chat.row.harbour");
            compare(find(row, "chat.row.preview").text, "round 59");
            compare(find(row, "chat.row.badgeText").text, "60");
            // The chat with the new messages is the newest.
            compare(view.listModel.data(view.listModel.index(0, 0), 258), "harbour");
            tryVerify(() => findChild(list, "chat.list.foundPerson.harbourpilot") === null);
            tryCompare(list.footerItem, "height", 0);
        }

        function test_deleteThroughTheRowMenuAndAlert() {
            const bob = TestModels.addChat("bob", "Bob", "direct", 0, "bye", 1);
            TestModels.addChat("carol", "Carol", "direct", 0, "hey", 5);
            const view = launch();
            const row = find(view, "chat.list.row." + bob);
            mouseClick(row, 10, 10, Qt.RightButton);
            const menu = row.menu;
            tryCompare(menu, "opened", true);
            verify(find(menu, "chat.list.preview." + bob).visible);
            mouseClick(find(menu, "chat.list.delete." + bob));
            const alert = find(view, "chat.list.deleteAlert");
            tryCompare(alert, "opened", true);
            compare(alert.title, "Delete Chat");
            compare(find(alert, "chat.list.deleteAlert.message").text,
                    "The chat and its messages are removed from all your devices. The other person keeps theirs.");
            // Cancel keeps the chat.
            mouseClick(find(alert, "chat.list.deleteAlert.cancel"));
            tryCompare(alert, "visible", false);
            verify(TestModels.chatExists(bob));

            view.listModel.deletion.requestDelete(bob);
            tryCompare(alert, "opened", true);
            mouseClick(find(alert, "chat.list.deleteAlert.confirm"));
            tryCompare(alert, "visible", false);
            verify(!TestModels.chatExists(bob));
            compare(view.listModel.count, 1);
            tryVerify(() => findChild(view, "chat.row.bob") === null);
        }

        function test_leavingAGroupAsksFirst() {
            const room = TestModels.addChat("g-club", "Club", "group", 0, "", 1);
            const view = launch();
            view.listModel.deletion.requestDelete(room);
            const alert = find(view, "chat.list.closeAlert");
            tryCompare(alert, "opened", true);
            compare(alert.title, "Leave Group");
            compare(find(alert, "chat.list.closeAlert.confirm").text, "Leave");
            mouseClick(find(alert, "chat.list.closeAlert.cancel"));
            tryCompare(alert, "visible", false);
            verify(!view.listModel.deletion.closeAlertShown);
            verify(TestModels.chatExists(room));
        }

        function test_peekShowsTheChatAndOpensIt() {
            const bob = TestModels.addChat("bob", "Bob", "direct", 0, "peek at me", 1);
            const view = launch();
            view.peekedChatId = bob;
            const peek = find(view, "chatPeek");
            tryCompare(peek, "opened", true);
            compare(find(peek, "chatPeek.title").text, "Bob");
            compare(peek.peekModel.count, 1);
            mouseClick(find(peek, "chatPeek.close"));
            tryCompare(peek, "visible", false);
            compare(chosen.count, 0);
            compare(view.peekedChatId, "");

            view.peekedChatId = bob;
            tryCompare(peek, "opened", true);
            peek.openChat();
            tryCompare(peek, "visible", false);
            compare(chosen.count, 1);
            compare(chosen.signalArguments[0][0], bob);
        }

        // "Preview" from the row's menu only peeks: the chat is not chosen,
        // neither by the click on the menu nor by the row under it.
        function test_previewFromTheRowMenuDoesNotOpenTheChat() {
            const bob = TestModels.addChat("bob", "Bob", "direct", 0, "peek at me", 1);
            const view = launch();
            const row = find(view, "chat.list.row." + bob);
            mouseClick(row, row.width / 2, row.height / 2, Qt.RightButton);
            const menu = row.menu;
            tryCompare(menu, "opened", true);
            compare(chosen.count, 0, "the secondary click chose the chat");
            // The menu's items take their places at its first frame.
            waitForRendering(menu.contentItem);
            mouseClick(find(menu, "chat.list.preview." + bob));
            const peek = find(view, "chatPeek");
            tryCompare(peek, "opened", true);
            tryCompare(menu, "visible", false);
            compare(chosen.count, 0, "the peek chose the chat");
            compare(view.selectedChatId, "");
            mouseClick(find(peek, "chatPeek.close"));
            tryCompare(peek, "visible", false);
            compare(chosen.count, 0, "closing the peek chose the chat");
        }

        function test_chatsColumnShowsTheFullListWithTheRealAppState() {
            TestModels.addChat("bob", "Bob", "direct", 2, "hello", 1);
            const stand = createTemporaryObject(columnComponent, host);
            verify(find(stand, "chats.empty").visible);
            verify(!find(stand, "chats.fullList").active);

            const column = createTemporaryObject(columnComponent, host, {
                appViewModel: TestModels.appViewModel
            });
            const loader = find(column, "chats.fullList");
            tryCompare(loader, "status", Loader.Ready);
            verify(!find(column, "chats.empty").visible);
            verify(!find(column, "chats.list").visible);
            compare(find(find(loader.item, "chat.row.bob"), "chat.row.badgeText").text, "2");
        }

        function test_headerTitleExplainsTheEncryption() {
            const header = createTemporaryObject(headerComponent, host, {
                title: "Bob", peer: "bob", encrypted: true, canVerify: true, hasSafetyCode: true,
                appViewModel: TestModels.appViewModel
            });
            const verifySpy = createTemporaryObject(signalSpyComponent, host, {
                target: header, signalName: "verifyRequested"
            });
            compare(find(header, "chatDetail.titleText").text, "Bob");
            const lock = find(header, "chatDetail.encrypted");
            verify(lock.visible);
            // A screen reader reads the lock's state as the alert explains it.
            compare(lock.Accessible.name, "Messages in this chat are end-to-end encrypted. To make "
                    + "sure nobody stands between you and Bob, verify the encryption. It takes "
                    + "half a minute.");
            // Its id is for the acceptance harness alone, never read aloud.
            compare(lock.Accessible.description, "");
            verify(!find(header, "chatDetail.verified").visible);
            mouseClick(find(header, "chatDetail.lockArea"));
            const alert = header.explanationAlert;
            tryCompare(alert, "opened", true);
            verify(find(alert, "chatDetail.verify").visible);
            verify(find(alert, "chatDetail.safetyCode").visible);
            mouseClick(find(alert, "chatDetail.verify"));
            tryCompare(alert, "visible", false);
            compare(verifySpy.count, 1);
        }

        function test_aVerifiedPeerShowsTheNamedSeal() {
            const header = createTemporaryObject(headerComponent, host, {
                title: "Bob", peer: "bob", encrypted: true, verified: true, canVerify: true,
                hasSafetyCode: true, appViewModel: TestModels.appViewModel
            });
            const seal = find(header, "chatDetail.verified");
            verify(seal.visible);
            // A screen reader says what the seal means, not its glyph.
            compare(seal.Accessible.name, "Verified");
            mouseClick(find(header, "chatDetail.lockArea"));
            const alert = header.explanationAlert;
            tryCompare(alert, "opened", true);
            verify(!find(alert, "chatDetail.verify").visible);
            verify(find(alert, "chatDetail.safetyCode").visible);
        }

        Component {
            id: signalSpyComponent
            SignalSpy {}
        }
    }
}
