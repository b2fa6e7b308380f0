import QtQuick
import QtQuick.Controls
import QtTest
import Kandro.Groups
import Kandro.Root
import Kandro.Testing

Item {
    id: host
    width: 600
    height: 640

    Component {
        id: viewComponent
        JoinGroupView {
            anchors.fill: parent
            appViewModel: TestModels.appViewModel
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

    TestCase {
        name: "JoinGroup"
        when: windowShown

        function init() {
            TestModels.clear();
        }

        // A link on the service's host: the field's placeholder is the link
        // prefix followed by "…".
        function linkTo(room) {
            const probe = createTemporaryObject(viewComponent, host);
            const prefix = probe.model.placeholder;
            probe.destroy();
            return prefix.substring(0, prefix.length - 1) + room + "?i=inv";
        }

        function setLink(view, text) {
            const field = findChild(view, "joinGroup.link");
            verify(field !== null);
            field.text = text;
        }

        function test_footerTellsWhatTheTextIs() {
            const view = createTemporaryObject(viewComponent, host);
            const footer = findChild(view, "joinGroup.footer");
            compare(footer.text,
                    "Paste the link you were sent. The group or channel is shown before you join.");
            setLink(view, "https://example.org/g/g-1");
            compare(footer.text, "This is not a Kandro invitation link.");
            compare(TestModels.groupRequests(), []);
            verify(!findChild(view, "joinGroup.card").visible);
        }

        function test_previewDropsAStaleAnswer() {
            const linkA = linkTo("g-a"), linkB = linkTo("g-b");
            const view = createTemporaryObject(viewComponent, host);
            setLink(view, linkA);
            setLink(view, linkB);
            compare(TestModels.groupRequests(), ["peek g-a"]);
            verify(findChild(view, "joinGroup.busy").visible);
            TestModels.answerGroup(1, JSON.stringify(
                {ok: true, groups: [{room_id: "g-a", name: "Old"}]}));
            verify(!findChild(view, "joinGroup.card").visible);
            compare(TestModels.groupRequests(), ["peek g-a", "peek g-b"]);
            TestModels.answerGroup(2, JSON.stringify(
                {ok: true, groups: [{room_id: "g-b", name: "Birds", type: "channel", members: 3}]}));
            tryVerify(() => findChild(view, "joinGroup.card").visible);
            compare(findChild(view, "joinGroup.name").text, "Birds");
            compare(findChild(view, "joinGroup.kind").text, "Channel · 3 subscribers");
            compare(findChild(view, "joinGroup.join").text, "Join Channel");
            verify(!findChild(view, "joinGroup.footer").visible);
        }

        function test_initialLinkIsPreviewedAtOnce() {
            const link = linkTo("g-c");
            const view = createTemporaryObject(viewComponent, host, {initialLink: link});
            compare(findChild(view, "joinGroup.link").text, link);
            compare(TestModels.groupRequests(), ["peek g-c"]);
            TestModels.answerGroup(1, JSON.stringify({ok: false, error: "group not found"}));
            const error = findChild(view, "joinGroup.error");
            verify(error.visible);
            verify(error.text.length > 0);
        }
        // With KANDRO_SCREENSHOT_DIR set, the window as it is now.
        function shoot(name) {
            const path = TestModels.screenshotPath(name);
            if (path.length > 0)
                grabImage(host).save(path);
        }

        // A channel the service's search answer names is listed under the
        // search field unless the user is in it already; choosing it opens
        // the join sheet on the channel's link, previewed at once.
        function test_searchListsFoundChannelsToJoin() {
            TestModels.storeGroup("g-mine", "channel", "Harbour crew", "member", "", "");
            const column = createTemporaryObject(columnComponent, host);
            const list = findChild(column, "chats.fullList");
            tryVerify(() => list.item !== null);
            const field = findChild(list.item, "chat.list.search");
            verify(field !== null);
            field.forceActiveFocus();
            for (const key of "harb")
                keyClick(key);
            compare(field.text, "harb");
            TestModels.answerSearchDocument(JSON.stringify({matches: [], channels: [
                {room_id: "g-news", type: "channel", name: "Harbour news", members: 12,
                    access: "public"},
                {room_id: "g-mine", type: "channel", name: "Harbour crew", members: 4}
            ]}));
            tryVerify(() => findChild(list.item, "chat.list.foundChannel.g-news") !== null);
            verify(findChild(list.item, "chat.list.foundChannelsHeader").visible);
            verify(findChild(list.item, "chat.list.foundChannel.g-mine") === null,
                   "a joined channel is not offered");
            shoot("search-found-channel");
            mouseClick(findChild(list.item, "chat.list.foundChannel.g-news"));
            const sheet = findChild(column, "sheet.joinGroup");
            tryCompare(sheet, "opened", true);
            compare(TestModels.groupRequests(), ["peek g-news"]);
            TestModels.answerGroup(1, JSON.stringify({ok: true, groups: [
                {room_id: "g-news", type: "channel", name: "Harbour news", members: 12}]}));
            tryVerify(() => findChild(sheet.contentItem.item, "joinGroup.card").visible);
            compare(findChild(sheet.contentItem.item, "joinGroup.join").text, "Join Channel");
            shoot("search-channel-join");
            keyClick(Qt.Key_Escape);
            tryCompare(sheet, "visible", false);
        }

        function test_chatListJoinEntryOpensAFreshSheet() {
            const column = createTemporaryObject(columnComponent, host);
            const list = findChild(column, "chats.fullList");
            tryVerify(() => list.item !== null);
            list.item.joinGroupRequested();
            const sheet = findChild(column, "sheet.joinGroup");
            tryCompare(sheet, "opened", true);
            const screen = sheet.contentItem.item;
            verify(screen !== null);
            setLink(screen, "not a link");
            compare(findChild(screen, "joinGroup.footer").text,
                    "This is not a Kandro invitation link.");
            mouseClick(findChild(screen, "joinGroup.cancel"));
            tryCompare(sheet, "visible", false);
            tryCompare(sheet.contentItem, "status", Loader.Null);
            list.item.joinGroupRequested();
            tryCompare(sheet, "opened", true);
            compare(findChild(sheet.contentItem.item, "joinGroup.link").text, "");
            keyClick(Qt.Key_Escape);
            tryCompare(sheet, "visible", false);
            tryCompare(sheet.contentItem, "status", Loader.Null);

            // A channel the search found opens the sheet on its room's link,
            // previewed at once.
            list.item.channelChosen("g-found");
            tryCompare(sheet, "opened", true);
            const prefix = linkTo("");
            compare(findChild(sheet.contentItem.item, "joinGroup.link").text,
                    prefix.substring(0, prefix.length - "?i=inv".length) + "g-found");
            compare(TestModels.groupRequests(), ["peek g-found"]);
            keyClick(Qt.Key_Escape);
            tryCompare(sheet, "visible", false);
        }
    }
}
