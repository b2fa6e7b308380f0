import QtQuick
import QtQuick.Controls
import QtTest
import Kandro.Groups
import Kandro.Testing

Item {
    id: host
    width: 900
    height: 760

    Component {
        id: inviteComponent
        GroupInviteView {
            anchors.fill: parent
            appViewModel: TestModels.appViewModel
            roomId: "g-1"
        }
    }

    Component {
        id: editComponent
        GroupEditView {
            anchors.fill: parent
            appViewModel: TestModels.appViewModel
            chatViewModel: TestModels.chatViewModel
        }
    }

    Component {
        id: pickerComponent
        GroupMemberPicker {
            width: 500
            appViewModel: TestModels.appViewModel
            chatViewModel: TestModels.chatViewModel
            limit: 100
            onSelectedEdited: ids => selected = ids
        }
    }

    Component {
        id: newGroupComponent
        NewGroupView {
            anchors.fill: parent
            appViewModel: TestModels.appViewModel
            chatViewModel: TestModels.chatViewModel
        }
    }

    Component {
        id: newChatComponent
        NewChatView {
            anchors.fill: parent
            appViewModel: TestModels.appViewModel
            chatViewModel: TestModels.chatViewModel
        }
    }

    Component {
        id: joinComponent
        JoinGroupView {
            anchors.fill: parent
            appViewModel: TestModels.appViewModel
        }
    }

    SignalSpy {
        id: dismissed
        signalName: "dismissed"
    }

    SignalSpy {
        id: searches
        signalName: "searchSent"
    }

    TestCase {
        name: "GroupSheets"
        when: windowShown

        function init() {
            TestModels.clear();
            dismissed.clear();
            searches.clear();
        }

        function find(root, name) {
            tryVerify(() => findChild(root, name) !== null, 5000, "no item named " + name);
            return findChild(root, name);
        }

        // With KANDRO_SCREENSHOT_DIR set, the window as it is now.
        function shoot(name) {
            const path = TestModels.screenshotPath(name);
            if (path.length > 0)
                grabImage(host).save(path);
        }

        function shown(root, name) {
            const item = findChild(root, name);
            return item !== null && item.visible;
        }

        // Clicks an item once its window has laid it out.
        function tap(item) {
            verify(item !== null);
            waitForRendering(host);
            mouseClick(item);
        }

        function request(n) {
            return JSON.parse(TestModels.groupRequest(n));
        }

        function answer(n, reply) {
            TestModels.answerGroup(n, JSON.stringify(reply));
        }

        // Replaces the field's text as a paste would.
        function edit(field, text) {
            field.remove(0, field.length);
            field.insert(0, text);
        }

        // --- invitation link ---

        function test_inviteLinkCopyAndReplace() {
            const view = createTemporaryObject(inviteComponent, host, {
                initialLink: "https://h.example/g/g-1?i=old", initialKeyed: false,
                mayReplace: true});
            compare(find(view, "groupInvite.footer").text, "Anyone with this link can join.");
            verify(shown(view, "groupInvite.share"));
            compare(view.model.mailtoUrl.toString(),
                    "mailto:?body=https%3A%2F%2Fh.example%2Fg%2Fg-1%3Fi%3Dold");
            const copy = find(view, "groupInvite.copy");
            tap(copy);
            tap(copy);
            compare(copy.text, "Copied");
            for (const name of ["groupInvite.copy", "groupInvite.share", "groupInvite.replace"])
                verify(find(view, name).symbolShown, name + " has no symbol");
            shoot("invite-link");
            tap(find(view, "groupInvite.replace"));
            const alert = find(view, "groupInvite.replaceAlert");
            tryCompare(alert, "opened", true);
            tap(find(view, "groupInvite.replaceConfirm"));
            compare(TestModels.groupRequests(), ["invite g-1"]);
            compare(request(1).revoke, true);
            verify(!find(view, "groupInvite.replace").enabled);
            answer(1, {ok: false, error: "not allowed"});
            verify(shown(view, "groupInvite.error"));
            compare(find(view, "groupInvite.link").text, "https://h.example/g/g-1?i=old");
            view.model.replace();
            verify(!view.model.hasError);
            answer(2, {ok: true, invite: "new"});
            tryVerify(() => find(view, "groupInvite.link").text.endsWith("/g/g-1?i=new"));
            compare(copy.text, "Copy Link");
        }

        function test_inviteLinkShapes_data() {
            return [
                {tag: "keyed, plain member", link: "https://h.example/g/g-1?i=a#k", keyed: true,
                    mayReplace: false, share: true,
                    footer: "Anyone with this link can read the group's name and join. Replace the link if it leaks."},
                {tag: "no valid url", link: "not a link", keyed: false, mayReplace: true,
                    share: false, footer: "Anyone with this link can join."}
            ];
        }

        function test_inviteLinkShapes(data) {
            const view = createTemporaryObject(inviteComponent, host, {
                initialLink: data.link, initialKeyed: data.keyed, mayReplace: data.mayReplace});
            compare(find(view, "groupInvite.footer").text, data.footer);
            compare(shown(view, "groupInvite.share"), data.share);
            verify(shown(view, "groupInvite.copy"));
            compare(shown(view, "groupInvite.replaceSection"), data.mayReplace);
        }

        // --- edit sheet: what one Save sends ---

        function test_editSendsOnlyWhatChanged_data() {
            return [
                {tag: "nothing", name: null, desc: null, color: false, ops: [], closes: true},
                {tag: "spaces at the ends", name: "  Birds  ", desc: null, color: false, ops: [],
                    closes: true},
                {tag: "line break after the description", name: null, desc: "About birds\n",
                    color: false, ops: [], closes: true},
                {tag: "picture only", name: null, desc: null, color: true, ops: ["avatar g-1"],
                    closes: true},
                {tag: "name only", name: "Birds 2", desc: null, color: false, ops: ["meta g-1"],
                    closes: true},
                {tag: "cleared description", name: null, desc: "", color: false,
                    ops: ["meta g-1"], closes: true, clears: true},
                {tag: "name and picture", name: "Owls", desc: null, color: true,
                    ops: ["meta g-1", "avatar g-1"], closes: true},
                {tag: "name fails, no picture", name: "Owls", desc: null, color: true,
                    ops: ["meta g-1"], closes: false, fail: true}
            ];
        }

        function test_editSendsOnlyWhatChanged(data) {
            const chatId = TestModels.storeGroup("g-1", "group", "Birds", "owner", "", "");
            TestModels.setGroupDesc("g-1", "About birds");
            const view = createTemporaryObject(editComponent, host, {chatId: chatId});
            dismissed.target = view;
            compare(find(view, "groupEdit.name").text, "Birds");
            compare(find(view, "groupEdit.desc").text, "About birds");
            if (data.tag === "nothing")
                shoot("group-edit");
            if (data.name !== null)
                edit(find(view, "groupEdit.name"), data.name);
            if (data.desc !== null)
                view.model.desc = data.desc;
            if (data.color)
                tap(find(view, "groupEdit.color.1"));
            tap(find(view, "groupEdit.save"));
            if (data.ops.length > 0) {
                answer(1, data.fail ? {ok: false, error: "invalid name"} : {ok: true});
                if (data.ops.length > 1)
                    answer(2, {ok: true, avatar: {rev: 1, kind: "color", color: "#34C759"}});
            }
            compare(TestModels.groupRequests(), data.ops);
            if (data.ops[0] === "meta g-1") {
                compare(request(1).name, data.name !== null ? data.name.trim() : "Birds");
                compare(request(1).clear_desc === true, !!data.clears);
            }
            compare(dismissed.count, data.closes ? 1 : 0);
            compare(shown(view, "groupEdit.error"), !!data.fail);
        }

        function test_editPicksAnEmojiOnAColour() {
            const chatId = TestModels.storeGroup("g-3", "group", "Birds", "owner", "", "");
            const view = createTemporaryObject(editComponent, host, {chatId: chatId});
            tap(find(view, "groupEdit.emoji"));
            const sheet = find(view, "groupEdit.emojiSheet");
            tryVerify(() => sheet.opened, 5000, "the emoji picker opens");
            const done = find(view, "profile.emojiPicker.done");
            // Nothing is chosen until an emoji is picked.
            verify(!done.enabled);
            compare(view.model.pictureEmoji, "");
            find(view, "profile.emojiField").text = "\u{1F99C}";
            tryVerify(() => done.enabled, 5000, "Done takes the emoji");
            tap(done);
            tryVerify(() => !sheet.visible, 5000, "the picker closes");
            compare(view.model.pictureEmoji, "\u{1F99C}");
            // On the picker's first colour, the group having none yet.
            compare(view.model.pictureColor, "#0A84FF");
        }

        function test_editCutsAndTitles() {
            const chatId = TestModels.storeGroup("g-2", "channel", "News", "owner", "", "");
            const view = createTemporaryObject(editComponent, host, {chatId: chatId});
            compare(view.model.nameTitle, "Channel name");
            const name = find(view, "groupEdit.name");
            edit(name, "x".repeat(200));
            compare(view.model.name.length, 128);
            compare(name.text.length, 128);
            edit(name, "   ");
            verify(!find(view, "groupEdit.save").enabled);
            view.model.desc = "d".repeat(2000);
            compare(view.model.desc.length, 1024);
        }

        // --- member picker ---

        function test_searchWaitsForThePause() {
            const picker = createTemporaryObject(pickerComponent, host);
            searches.target = picker.model;
            const field = find(picker, "groupMembers.search");
            field.forceActiveFocus();
            for (const c of "Dave") {
                keyClick(c);
                TestModels.advanceClock(0.1);
            }
            for (const c of "yjo") {
                keyClick(c);
                TestModels.advanceClock(0.2);
            }
            compare(searches.count, 0);
            TestModels.advanceClock(0.1);
            compare(searches.count, 1);
            compare(searches.signalArguments[0][0], "daveyjo");
            // A text that is no Kandro ID clears the results at once.
            TestModels.answerSearch(["daveyjo"]);
            keyClick(".");
            compare(TestModels.searchResults(), []);
            TestModels.advanceClock(1);
            compare(searches.count, 1);
        }

        function test_pickerStopsAtTheLimit() {
            TestModels.addContact("amy", "Amy", "");
            TestModels.addContact("ben", "Ben", "");
            const full = [];
            for (let i = 0; i < 99; ++i)
                full.push("u" + i);
            const picker = createTemporaryObject(pickerComponent, host, {selected: full});
            verify(!shown(picker, "groupMembers.limitNote"));
            tap(find(picker, "groupMembers.row.amy"));
            compare(picker.selected.length, 100);
            compare(find(picker, "groupMembers.limitNote").text, "At most 100 people at a time.");
            verify(shown(picker, "groupMembers.limitNote"));
            tap(find(picker, "groupMembers.row.ben"));
            compare(picker.selected.length, 100);
            verify(picker.selected.indexOf("ben") < 0);
            // Removing one lets another in.
            picker.model.toggle("u0");
            compare(picker.selected.length, 99);
            verify(!shown(picker, "groupMembers.limitNote"));
        }

        function test_pickerLists() {
            TestModels.addContact("amy", "Amy", "Lee");
            TestModels.addContact("ben", "Ben", "");
            const picker = createTemporaryObject(pickerComponent, host, {excluded: ["ben"]});
            verify(findChild(picker, "groupMembers.row.ben") === null);
            picker.model.query = "LEE";
            verify(findChild(picker, "groupMembers.row.amy") !== null);
            TestModels.answerSearch(["amy", "ben", "cid"]);
            tryVerify(() => findChild(picker, "groupMembers.found.cid") !== null);
            verify(findChild(picker, "groupMembers.found.amy") === null);
            verify(findChild(picker, "groupMembers.found.ben") === null);
            compare(findChild(find(picker, "groupMembers.found.cid"), "peerSearchRow").username, "cid");
            tap(find(picker, "groupMembers.found.cid"));
            compare(picker.selected, ["cid"]);
            compare(picker.model.query, "");
            tryVerify(() => findChild(picker, "groupMembers.found.cid") === null);
        }

        // --- new group ---

        function test_kindSwitchChangesTheForm() {
            TestModels.setEncryptedGroups(true);
            const view = createTemporaryObject(newGroupComponent, host);
            compare(find(view, "newGroup.title").text, "New Group");
            verify(shown(view, "newGroup.encrypted"));
            verify(find(view, "newGroup.encrypted").checked);
            verify(!shown(view, "newGroup.public"));
            verify(!find(view, "newGroup.create").enabled);
            tap(find(view, "newGroup.kind.channel"));
            compare(find(view, "newGroup.title").text, "New Channel");
            compare(find(view, "newGroup.name").placeholderText, "Channel name");
            verify(!shown(view, "newGroup.encrypted"));
            verify(shown(view, "newGroup.public"));
            compare(find(view, "newGroup.publicFooter").text,
                    "Only people with an invitation link can join.");
            shoot("new-channel");
            tap(find(view, "newGroup.kind.group"));
            shoot("new-group");
        }

        function test_publicChannelIsOpenedAfterCreation() {
            const view = createTemporaryObject(newGroupComponent, host);
            dismissed.target = view;
            view.model.isChannel = true;
            view.model.isPublic = true;
            view.model.name = "  News  ";
            view.model.desc = "   ";
            tap(find(view, "newGroup.create"));
            compare(TestModels.groupRequests(), ["create "]);
            const sent = request(1);
            compare(sent.type, "channel");
            compare(sent.name, "News");
            verify(sent.desc === undefined);
            verify(sent.members === undefined);
            answer(1, {ok: true, room_id: "g-9"});
            compare(TestModels.groupRequests()[1], "meta g-9");
            compare(request(2).access, "public");
            answer(2, {ok: false, error: "not allowed"});
            // Storing the room loads its details and first history page.
            for (let n = 3; n <= TestModels.groupRequests().length; ++n)
                answer(n, {ok: true});
            tryCompare(dismissed, "count", 1);
            compare(TestModels.chatField("g-9", "role"), "owner");
            compare(TestModels.shownChats.length, 1);
        }

        // The Encrypted switch was on screen but the connection lost
        // encrypted groups before Create: nothing goes out until the user
        // asks again.
        function test_lostEncryptionAsksAgain() {
            TestModels.setEncryptedGroups(true);
            const view = createTemporaryObject(newGroupComponent, host);
            verify(shown(view, "newGroup.encrypted"));
            view.model.name = "Team";
            TestModels.setEncryptedGroups(false);
            tap(find(view, "newGroup.create"));
            compare(TestModels.groupRequests(), []);
            verify(shown(view, "newGroup.error"));
            verify(!view.model.encrypted);
            tap(find(view, "newGroup.create"));
            compare(TestModels.groupRequests(), ["create "]);
            compare(request(1).type, "group");
            verify(!view.model.hasError);
        }

        function test_failedCreationKeepsTheSheet() {
            const view = createTemporaryObject(newGroupComponent, host);
            dismissed.target = view;
            view.model.name = "Team";
            view.model.members = ["amy"];
            tap(find(view, "newGroup.create"));
            compare(request(1).members, ["amy"]);
            answer(1, {ok: false, error: "unknown user"});
            verify(shown(view, "newGroup.error"));
            verify(find(view, "newGroup.create").enabled);
            compare(dismissed.count, 0);
            compare(view.model.name, "Team");
        }

        // --- join (a picture only) ---

        function test_joinPreviewPicture() {
            if (TestModels.screenshotPath("join") === "")
                skip("no screenshots asked for");
            const view = createTemporaryObject(joinComponent, host);
            const prefix = view.model.placeholder;
            find(view, "joinGroup.link").text = prefix.substring(0, prefix.length - 1) + "g-5?i=inv";
            answer(1, {ok: true, groups: [{room_id: "g-5", name: "Birds", type: "group",
                            members: 12, desc: "Birds of the valley"}]});
            tryVerify(() => shown(view, "joinGroup.card"));
            shoot("join");
        }

        // --- the multi-line fields ---

        function test_multiLineFieldsAreFramed_data() {
            return [
                {tag: "new group description", sheet: newGroupComponent, field: "newGroup.desc"},
                {tag: "edited description", sheet: editComponent, field: "groupEdit.desc"},
                {tag: "invitation link to join", sheet: joinComponent, field: "joinGroup.link"},
            ];
        }

        // The field's left edge, half way down, is drawn in another colour
        // than the page just beside it, as the single-line fields are.
        function test_multiLineFieldsAreFramed(data) {
            const view = createTemporaryObject(data.sheet, host);
            const field = find(view, data.field);
            waitForRendering(host);
            const image = grabImage(host);
            const at = field.mapToItem(host, 0, field.height / 2);
            const x = Math.round(at.x), y = Math.round(at.y);
            verify(!Qt.colorEqual(image.pixel(x, y), image.pixel(x - 3, y)),
                   data.field + " has no frame");
        }

        // --- new chat ---

        function test_newChatFieldKeepsIdCharacters() {
            const view = createTemporaryObject(newChatComponent, host);
            const field = find(view, "newChat.kandroId.field");
            field.forceActiveFocus();
            for (const c of "Alice.B-2")
                keyClick(c);
            compare(field.text, "aliceb2");
            shoot("new-chat");
        }
    }
}
