import QtQuick
import QtQuick.Controls
import QtTest
import Kandro.Contacts
import Kandro.Testing

Item {
    id: host
    width: 420
    height: 720

    Component {
        id: columnComponent
        ContactsColumn {
            anchors.fill: parent
            appViewModel: TestModels.appViewModel
            chatViewModel: TestModels.chatViewModel
            addressBookFile: TestModels.fixture
        }
    }
    Component {
        id: pickerComponent
        ContactsListView {
            anchors.fill: parent
            picker: true
            appViewModel: TestModels.appViewModel
            chatViewModel: TestModels.chatViewModel
        }
    }
    SignalSpy {
        id: picked
        signalName: "contactPicked"
    }
    SignalSpy {
        id: calls
        signalName: "callRequested"
    }
    Component {
        id: blockedComponent
        BlockedUsersView {
            anchors.fill: parent
        }
    }

    Component {
        id: blockRowComponent
        BlockUserRow {
            id: blockRow
            property var requests: []
            width: 380
            peer: "bob"
            available: true
            onBlockRequested: wanted => {
                blockRow.requests = blockRow.requests.concat([wanted]);
                blockRow.blocked = wanted;
            }
        }
    }

    TestCase {
        name: "Contacts"
        when: windowShown

        function init() {
            TestModels.clear();
        }

        function cleanup() {
            TestModels.disconnectService();
        }

        function find(root, name) {
            tryVerify(() => findChild(root, name) !== null, 5000, "no item named " + name);
            return findChild(root, name);
        }

        // Saves what the window shows, popups included, when asked to.
        function shot(name) {
            if (TestModels.shots.length === 0)
                return;
            wait(50);
            grabImage(host.Window.contentItem).save(TestModels.shots + "/" + name + ".png");
        }

        function type(field, text) {
            mouseClick(field);
            tryVerify(() => field.activeFocus);
            for (const c of text)
                keyClick(c);
        }

        function test_addFromTheAddressBookThenOpenTheCard() {
            const column = createTemporaryObject(columnComponent, host);
            verify(find(column, "contacts.empty").visible);
            shot("list-empty");

            // The plus button shows only a symbol: a screen reader reads it by
            // what its tooltip says.
            compare(find(column, "contacts.add").Accessible.name, "New Contact");
            mouseClick(find(column, "contacts.add"));
            const editor = find(column, "contacts.editor");
            tryVerify(() => editor.visible);
            compare(find(editor, "contacts.editor.title").text, "New Contact");
            const save = find(editor, "contacts.editor.save");
            verify(!save.enabled);
            verify(find(editor, "contacts.editor.error").visible);

            type(find(editor, "contacts.editor.kandroId"), "Ann.Arbor");
            compare(editor.model.kandroId, "annarbor");
            verify(save.enabled);
            verify(!find(editor, "contacts.editor.error").visible);

            mouseClick(find(editor, "contacts.editor.import"));
            const picker = find(column.Window.contentItem, "contacts.import");
            tryVerify(() => picker.model.count === 6);
            shot("picker");
            mouseClick(find(picker, "contacts.import.row.1"));
            tryVerify(() => editor.model.fields.givenName === "Ann");
            compare(editor.model.fields.jobTitle, "Head of Research");
            compare(editor.model.fields.phoneNumbers, ["+1-555-0100"]);
            shot("editor");

            mouseClick(save);
            tryVerify(() => !editor.visible);
            compare(TestModels.contactName("annarbor"), "Ann Arbor Arbor, Ltd Head of Research");
            const row = find(column, "contacts.row.annarbor");
            shot("list");

            mouseClick(row);
            const card = find(column, "contacts.card");
            tryVerify(() => card.visible && !column.busy);
            compare(find(card, "contacts.card.kandroId").text, "annarbor");
            shot("card");
            mouseClick(find(card, "contacts.card.message"));
            tryVerify(() => TestModels.shownChats.length === 1);
            verify(TestModels.chatPeers().indexOf("annarbor") >= 0);
        }

        // The address book's people and the blocked users are each one stop
        // of Tab: Down moves to the next row, Return picks the person.
        function test_listsTakeTheKeyboard() {
            const focused = () => host.Window.activeFocusItem;
            const column = createTemporaryObject(columnComponent, host);
            mouseClick(find(column, "contacts.add"));
            const editor = find(column, "contacts.editor");
            tryVerify(() => editor.visible);
            mouseClick(find(editor, "contacts.editor.import"));
            const picker = find(column.Window.contentItem, "contacts.import");
            tryVerify(() => picker.model.count === 6);
            const people = find(picker, "contacts.import.rows");
            people.forceActiveFocus(Qt.TabFocusReason);
            compare(focused(), find(picker, "contacts.import.row.0"));
            verify(findChild(focused(), "listRow.focusFrame").visible);
            keyClick(Qt.Key_Down);
            compare(focused(), find(picker, "contacts.import.row.1"));
            keyClick(Qt.Key_Return);
            tryVerify(() => editor.model.fields.givenName === "Ann");
            column.destroy();

            TestModels.addCard("b_named", "Bea", "", "", [], [], "");
            TestModels.block(["b_named", "9z"]);
            const blocked = createTemporaryObject(blockedComponent, host);
            const first = find(blocked, "blocked.row.b_named").ListView.view;
            first.forceActiveFocus(Qt.TabFocusReason);
            const top = focused();
            verify(top.objectName.startsWith("blocked.row."), top.objectName);
            keyClick(Qt.Key_Down);
            verify(focused() !== top && focused().objectName.startsWith("blocked.row."),
                   focused().objectName);
        }

        // Each keystroke in a phone or e-mail row stays in that row: the rows
        // are not made anew while their texts change.
        function test_phoneAndEmailRowsKeepTheirFieldsWhileTyping() {
            const column = createTemporaryObject(columnComponent, host);
            mouseClick(find(column, "contacts.add"));
            const editor = find(column, "contacts.editor");
            tryVerify(() => editor.visible);

            mouseClick(find(editor, "contacts.editor.import"));
            const picker = find(column.Window.contentItem, "contacts.import");
            tryVerify(() => picker.model.count === 6);
            mouseClick(find(picker, "contacts.import.row.2"));
            tryVerify(() => editor.model.fields.phoneNumbers.length === 2);
            const sheet = find(editor, "contacts.editor.importSheet");
            tryVerify(() => !sheet.visible);
            // The new rows are placed at the layout's next polish.
            waitForRendering(editor);

            const rows = [["contacts.editor.phone.1", "phoneNumbers", 1, "+44 20 7946 0002"],
                          ["contacts.editor.email.0", "emailAddresses", 0, "anna@example.org"]];
            for (const [name, list, index, before] of rows) {
                const field = find(editor, name);
                mouseClick(field);
                tryVerify(() => field.activeFocus, 5000, name);
                keyClick(Qt.Key_End);
                for (const c of " ext 12")
                    keyClick(c);
                compare(editor.model.fields[list][index], before + " ext 12", name);
                verify(field.activeFocus, name + " lost its focus");
                compare(findChild(editor, name), field, name + " was made anew");
            }

            mouseClick(find(editor, "contacts.editor.addEmail"));
            const added = find(editor, "contacts.editor.email.1");
            type(added, "anna@work.example");
            compare(editor.model.fields.emailAddresses, ["anna@example.org ext 12", "anna@work.example"]);
            verify(added.activeFocus);
        }

        function test_searchAndAlsoOnKandro() {
            TestModels.addCard("alice", "Alice", "Liddell", "", ["+44 1"], [], "");
            const column = createTemporaryObject(columnComponent, host);
            const search = find(column, "contacts.search");
            type(search, "ali");
            TestModels.answerSearch(["alice", "alicia"]);
            verify(find(column, "contacts.found.alicia"));
            compare(findChild(column, "contacts.found.alice"), null);
            // The peer search row with the list's "Add" at its end.
            const found = findChild(find(column, "contacts.found.alicia"), "peerSearchRow");
            compare(found.username, "alicia");
            compare(found.trailing, "Add");
            shot("list-search");
            mouseClick(find(column, "contacts.found.alicia"));
            const editor = find(column, "contacts.editor");
            tryVerify(() => editor.visible);
            compare(editor.model.kandroId, "alicia");
            verify(editor.model.kandroIdLocked);
        }

        function test_pickerHandsOverIds() {
            TestModels.addCard("carol", "Carol", "", "", [], [], "");
            const list = createTemporaryObject(pickerComponent, host);
            picked.target = list;
            picked.clear();
            verify(!find(list, "contacts.add").visible);
            mouseClick(find(list, "contacts.row.carol"));
            compare(picked.count, 1);
            compare(picked.signalArguments[0][0], "carol");
            TestModels.answerSearch(["dave"]);
            mouseClick(find(list, "contacts.found.dave"));
            compare(picked.signalArguments[1][0], "dave");
            compare(TestModels.contactName("dave"), "");
        }

        function test_deleteAsksFirst() {
            const id = TestModels.addCard("bob", "Bob", "", "", [], [], "");
            const column = createTemporaryObject(columnComponent, host);
            const list = find(column, "contacts.list");
            list.contactToDelete = id;
            const alert = find(list, "contacts.deleteAlert");
            alert.open();
            tryVerify(() => alert.opened);
            shot("delete-alert");
            alert.reject();
            compare(TestModels.contactName("bob"), "Bob");
            alert.open();
            tryVerify(() => alert.opened);
            alert.accept();
            tryVerify(() => TestModels.contactName("bob") === "");
        }

        function test_blockingAsksFirstUnblockingDoesNot() {
            const row = createTemporaryObject(blockRowComponent, host);
            compare(find(row, "block.block").Accessible.name, "Block");
            mouseClick(find(row, "block.block"));
            const confirm = find(row, "block.confirm");
            tryVerify(() => confirm.opened);
            compare(confirm.title, "Block bob?");
            shot("block-confirm");
            confirm.reject();
            tryVerify(() => !confirm.visible);
            compare(row.requests, []);

            mouseClick(find(row, "block.block"));
            tryVerify(() => confirm.opened);
            mouseClick(find(confirm.footer, "block.confirm.block"));
            compare(row.requests, [true]);
            mouseClick(find(row, "block.unblock"));
            compare(row.requests, [true, false]);
            verify(!confirm.visible);

            row.available = false;
            verify(!row.visible);
        }

        function test_blockFromTheCardAsksFirstAndARefusalRollsBack() {
            verify(TestModels.connectService());
            // The service refuses to block the account itself.
            TestModels.addCard("me", "Mia", "Self", "", [], [], "");
            const column = createTemporaryObject(columnComponent, host);
            mouseClick(find(column, "contacts.row.me"));
            const card = find(column, "contacts.card");
            tryVerify(() => card.visible && !column.busy);
            const block = find(card, "block.block");
            tryVerify(() => block.visible);
            // The row sits at the foot of the card: scroll it into the picture.
            let flick = block;
            while (flick && flick.contentY === undefined)
                flick = flick.parent;
            if (flick)
                flick.contentY = Math.max(0, flick.contentHeight - flick.height);
            block.clicked();
            const confirm = find(card, "block.confirm");
            tryVerify(() => confirm.opened);
            compare(TestModels.blockRequests(), 0);
            shot("card-block-confirm");
            mouseClick(find(confirm.footer, "block.confirm.block"));
            tryVerify(() => TestModels.blockRequests() === 1);
            tryVerify(() => findChild(card, "block.block") !== null);
            verify(!card.model.blocked);
            shot("card-block-refused");
        }

        // The call tiles follow `canCall` and ask for a call of their kind
        // to the contact, in its direct chat, made when needed.
        function test_callTilesAskForACall() {
            TestModels.addCard("carol", "Carol", "", "", [], [], "");
            const column = createTemporaryObject(columnComponent, host);
            calls.target = column;
            calls.clear();
            mouseClick(find(column, "contacts.row.carol"));
            const card = find(column, "contacts.card");
            tryVerify(() => card.visible && !column.busy);
            const audio = find(card, "contacts.card.audio");
            const video = find(card, "contacts.card.video");
            verify(!audio.enabled && !video.enabled);
            mouseClick(audio);
            compare(calls.count, 0);

            column.canCall = true;
            verify(audio.enabled && video.enabled);
            mouseClick(audio);
            mouseClick(video);
            compare(calls.count, 2);
            verify(TestModels.chatPeers().indexOf("carol") >= 0);
            const room = calls.signalArguments[0][1];
            verify(room.length > 0);
            compare(Array.from(calls.signalArguments[0]), ["carol", room, "audio"]);
            compare(Array.from(calls.signalArguments[1]), ["carol", room, "video"]);
            // Asking for a call shows no chat.
            compare(TestModels.shownChats.length, 0);
        }

        function test_theSharedSectionFollowsTheDirectChat() {
            TestModels.addCard("dave", "Dave", "", "", [], [], "");
            const column = createTemporaryObject(columnComponent, host);
            mouseClick(find(column, "contacts.row.dave"));
            const card = find(column, "contacts.card");
            tryVerify(() => card.visible && !column.busy);
            const shared = find(card, "contacts.card.shared");
            verify(!shared.visible, "no chat and no group in common: no Shared section");
            compare(TestModels.chatPeers().indexOf("dave"), -1, "the card makes no chat to show it");
            // Writing to the contact makes the chat; its shared items appear.
            mouseClick(find(card, "contacts.card.message"));
            tryVerify(() => shared.visible);
            const media = find(shared, "shared.media");
            verify(media !== null);
            tryCompare(find(media, "shared.count"), "text", "0");
            shot("card-shared");
        }

        // The card counts what the chat shares each time it is shown, as the
        // chat's own settings do.
        function test_theSharedRowsCountTheChatsItems() {
            TestModels.addCard("erin", "Erin", "", "", [], [], "");
            const column = createTemporaryObject(columnComponent, host);
            mouseClick(find(column, "contacts.row.erin"));
            let card = find(column, "contacts.card");
            tryVerify(() => card.visible && !column.busy);
            mouseClick(find(card, "contacts.card.message"));
            tryVerify(() => TestModels.chatPeers().indexOf("erin") >= 0);
            verify(TestModels.addVoiceMessage("erin"));
            // Shown again, from the list.
            column.destroy();
            const again = createTemporaryObject(columnComponent, host);
            mouseClick(find(again, "contacts.row.erin"));
            card = find(again, "contacts.card");
            tryVerify(() => card.visible && !again.busy);
            const shared = find(card, "contacts.card.shared");
            tryVerify(() => shared.visible);
            const voice = find(shared, "shared.recordings");
            tryCompare(find(voice, "shared.count"), "text", "1");
            verify(voice.enabled);
        }

        // The card's shared rows at the keyboard, as in the chat's own
        // settings: Tab from the tiles goes to the first row that can be
        // opened, past the rows with nothing in them; the row shows where the
        // keyboard is, is read in words, and Return opens its list.
        function test_theSharedRowsTakeTheKeyboard() {
            const focused = () => host.Window.activeFocusItem;
            TestModels.addCard("fay", "Fay", "", "", [], [], "");
            const first = createTemporaryObject(columnComponent, host);
            mouseClick(find(first, "contacts.row.fay"));
            const made = find(first, "contacts.card");
            tryVerify(() => made.visible && !first.busy);
            mouseClick(find(made, "contacts.card.message"));
            tryVerify(() => TestModels.chatPeers().indexOf("fay") >= 0);
            verify(TestModels.addVoiceMessage("fay"));
            first.destroy();

            const column = createTemporaryObject(columnComponent, host);
            mouseClick(find(column, "contacts.row.fay"));
            const card = find(column, "contacts.card");
            tryVerify(() => card.visible && !column.busy);
            const shared = find(card, "contacts.card.shared");
            const voice = find(shared, "shared.recordings");
            tryVerify(() => voice.enabled);
            verify(!find(shared, "shared.media").enabled && !find(shared, "shared.files").enabled);

            find(card, "contacts.card.mute").forceActiveFocus(Qt.TabFocusReason);
            keyClick(Qt.Key_Tab);
            compare(focused(), voice, "Tab from the tiles to the row that can be opened: " + focused());
            verify(findChild(voice, "listRow.focusFrame").visible);
            const name = voice.Accessible.name || voice.text || "";
            verify(name.trim() !== "" && name !== voice.objectName, "read as: " + name);
            keyClick(Qt.Key_Return);
            tryVerify(() => findChild(column, "shared.list.recordings") !== null, 5000,
                      "Return opened no list of voice messages");
        }

        function test_blockedList() {
            TestModels.addCard("b_named", "Bea", "", "", [], [], "");
            TestModels.block(["b_named", "9z", "_x"]);
            const view = createTemporaryObject(blockedComponent, host);
            verify(!find(view, "blocked.empty").visible);
            verify(find(view, "blocked.row.b_named"));
            shot("blocked");
        }
    }
}
