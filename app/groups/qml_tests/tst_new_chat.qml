import QtQuick
import QtQuick.Controls
import QtTest
import Kandro.Groups
import Kandro.Root
import Kandro.Testing

Item {
    id: host
    width: 900
    height: 680

    Component {
        id: viewComponent
        NewChatView {
            anchors.fill: parent
            appViewModel: TestModels.appViewModel
            chatViewModel: TestModels.chatViewModel
        }
    }

    Component {
        id: columnComponent
        ChatsColumn {
            width: 380
            height: 560
            model: RootViewModel {
                services: RootServices
            }
            appViewModel: TestModels.appViewModel
            chatViewModel: TestModels.chatViewModel
        }
    }

    SignalSpy {
        id: dismissed
        signalName: "dismissed"
    }

    TestCase {
        name: "NewChat"
        when: windowShown

        function init() {
            TestModels.clear();
            dismissed.clear();
        }

        function find(root, name) {
            // Repeater rows may appear on the next polish.
            tryVerify(() => findChild(root, name) !== null, 5000, "no item named " + name);
            return findChild(root, name);
        }

        function launch() {
            const view = createTemporaryObject(viewComponent, host);
            dismissed.target = view;
            return view;
        }

        function type(view, text) {
            const field = find(view, "newChat.kandroId.field");
            mouseClick(field);
            tryVerify(() => field.activeFocus);
            for (const c of text)
                keyClick(c);
            return field;
        }

        function test_typedIdCreatesAndShowsTheChat() {
            const view = launch();
            const create = find(view, "newChat.create");
            compare(find(view, "newChat.title").text, "New Chat");
            verify(find(view, "newChat.format").visible);
            verify(!create.enabled);
            verify(!find(view, "newChat.error").visible);

            const field = type(view, "Dave.K");
            compare(field.text, "davek");
            verify(create.enabled);
            mouseClick(create);

            compare(dismissed.count, 1);
            compare(TestModels.chatPeers(), ["davek"]);
            const listed = TestModels.listedChat("davek");
            verify(listed !== "");
            compare(TestModels.shownChats, [listed]);
        }

        function test_contactsAndOtherPeopleListAndPickingFillsTheField() {
            TestModels.addContact("carol", "Carol", "Diaz");
            const view = launch();
            type(view, "car");
            const header = find(view, "newChat.contactsHeader");
            verify(header.visible);
            compare(header.text, "Contacts");
            const contact = find(view, "newChat.contact.carol");
            verify(contact.visible);
            verify(!find(view, "newChat.matchesHeader").visible);

            // The answer lists only the people who are not contacts.
            TestModels.answerSearch(["carol", "carl"]);
            const matches = find(view, "newChat.matchesHeader");
            tryVerify(() => matches.visible);
            compare(matches.text, "Also on Kandro");
            const carl = find(view, "newChat.match.carl");
            compare(findChild(view, "newChat.match.carol"), null);
            // A found user is shown by the peer search row.
            compare(findChild(carl, "peerSearchRow").username, "carl");

            // Clicked once its section is laid out.
            tryVerify(() => carl.width > view.width / 2);
            mouseClick(carl);
            compare(find(view, "newChat.kandroId.field").text, "carl");
            tryVerify(() => !header.visible && !matches.visible);
            compare(TestModels.searchResults(), []);
            verify(find(view, "newChat.create").enabled);
        }

        function test_tooLongIdKeepsCreateDisabledAndReturnCreates() {
            const view = launch();
            const field = type(view, "abcdefghijklmnopqrstuvwxy");
            compare(field.text.length, 25);
            verify(!find(view, "newChat.create").enabled);
            keyClick(Qt.Key_Return);
            compare(dismissed.count, 0);
            compare(TestModels.chatPeers(), []);
            keyClick(Qt.Key_Backspace);
            verify(find(view, "newChat.create").enabled);
            keyClick(Qt.Key_Return);
            compare(dismissed.count, 1);
            compare(TestModels.chatPeers(), ["abcdefghijklmnopqrstuvwx"]);
        }

        function test_cancelClosesWithoutAChat() {
            const view = launch();
            type(view, "erin");
            mouseClick(find(view, "newChat.cancel"));
            compare(dismissed.count, 1);
            compare(TestModels.chatPeers(), []);
            compare(TestModels.shownChats, []);
            // The contact list is not there yet: its button is present but off.
            const select = find(view, "newChat.selectFromContacts");
            verify(select.visible);
            verify(!select.enabled);
        }

        function test_plusMenuOpensTheSheetAndCreateListsTheChat() {
            const column = createTemporaryObject(columnComponent, host);
            const plus = find(column, "chat.list.newChat");
            mouseClick(plus);
            const item = find(plus, "chat.list.newChat.direct");
            tryVerify(() => item.visible && item.height > 0);
            mouseClick(item);

            const sheet = find(column, "sheet.newChat");
            tryCompare(sheet, "opened", true);
            const screen = sheet.contentItem.item;
            verify(screen !== null);
            // The field takes the keys at once, before any click.
            tryVerify(() => find(screen, "newChat.kandroId.field").activeFocus);
            type(screen, "frank");
            mouseClick(find(screen, "newChat.create"));

            tryCompare(sheet, "visible", false);
            const listed = TestModels.listedChat("frank");
            verify(listed !== "");
            compare(TestModels.shownChats, [listed]);
            verify(find(column, "chat.list.row." + listed).visible);
            // A fresh screen the next time: the field is empty again.
            tryCompare(sheet.contentItem, "status", Loader.Null);
            mouseClick(plus);
            tryVerify(() => item.visible && item.height > 0);
            mouseClick(item);
            tryCompare(sheet, "opened", true);
            compare(find(sheet.contentItem.item, "newChat.kandroId.field").text, "");
            keyClick(Qt.Key_Escape);
            tryCompare(sheet, "visible", false);
        }
    }
}
