import QtQuick
import QtQuick.Controls
import QtTest
import Kandro.Groups
import Kandro.Testing
import Kandro.Ui

Item {
    id: host
    width: 900
    height: 760

    Component {
        id: viewComponent
        GroupInfoView {
            anchors.fill: parent
            appViewModel: TestModels.appViewModel
            chatViewModel: TestModels.chatViewModel
        }
    }

    Component {
        id: loaderComponent
        ScreenLoader {
            anchors.fill: parent
        }
    }
    // The screen as the chat screen makes it: its inputs are first values.
    Component {
        id: loadedViewComponent
        GroupInfoView {
            appViewModel: (parent as ScreenLoader).initial.appViewModel
            chatViewModel: (parent as ScreenLoader).initial.chatViewModel
            reportSurface: (parent as ScreenLoader).initial.reportSurface
            chatId: (parent as ScreenLoader).initial.chatId
        }
    }

    SignalSpy {
        id: dismissed
        signalName: "dismissed"
    }

    TestCase {
        name: "GroupInfo"
        when: windowShown

        function init() {
            TestModels.clear();
            dismissed.clear();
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

        // Every visible item named `name` under `root`, in tree order.
        function findAllChildren(root, name) {
            const out = [];
            const walk = item => {
                if (!item)
                    return;
                if (item.objectName === name && item.visible)
                    out.push(item);
                const kids = item.children || [];
                for (let i = 0; i < kids.length; ++i)
                    walk(kids[i]);
            };
            walk(root);
            return out;
        }

        function shown(root, name) {
            const item = findChild(root, name);
            return item !== null && item.visible;
        }

        function open(kind, role, state, addBy) {
            const chatId = TestModels.storeGroup("g-1", kind, "Birds", role, state, addBy);
            const view = createTemporaryObject(viewComponent, host, {chatId: chatId});
            dismissed.target = view;
            return view;
        }

        function requests() {
            return TestModels.groupRequests();
        }

        function request(n) {
            return JSON.parse(TestModels.groupRequest(n));
        }

        function answer(n, reply) {
            TestModels.answerGroup(n, JSON.stringify(reply));
        }

        // The details load, then the first page of members.
        function loadPage(view, members, more) {
            compare(requests()[0], "info ");
            answer(1, {ok: true, groups: []});
            compare(requests()[1], "members g-1");
            compare(request(2).limit, 100);
            const reply = {ok: true, member_list: members};
            if (more) {
                reply.more = true;
                reply.after = 7;
            }
            answer(2, reply);
            tryVerify(() => shown(view, "groupInfo.member." + members[0].user_id));
        }

        // Clicks an item once its window has laid it out.
        function click(view, name) {
            const item = find(view, name);
            tryVerify(() => item.visible, 5000, name + " stays hidden");
            waitForRendering(host);
            mouseClick(item);
        }

        readonly property var people: [{user_id: "me", role: "owner"},
            {user_id: "ann", role: "admin"}, {user_id: "bob", role: "member"}]

        // The chat screen makes the screen with these inputs as it opens.
        function test_madeWithItsInputs() {
            const chatId = TestModels.storeGroup("g-1", "channel", "News", "admin", "", "");
            const loader = createTemporaryObject(loaderComponent, host);
            loader.load(loadedViewComponent, {
                appViewModel: TestModels.appViewModel,
                chatViewModel: TestModels.chatViewModel,
                reportSurface: null,
                chatId: chatId
            });
            compare(loader.status, Loader.Ready);
            compare(find(loader.item, "groupInfo.title").text, "Channel Info");
            compare(find(loader.item, "groupInfo.groupTitle").text, "News");
            compare(TestModels.groupRequests(), ["info "]);
        }

        // What each viewer gets on the screen.
        function test_sectionsFollowTheRole_data() {
            return [
                {tag: "owner of a group", kind: "group", role: "owner", state: "", addBy: "",
                    title: "Group Info", settings: true, add: true, addByShown: true, edit: true,
                    del: true, stateLine: "", loads: true},
                {tag: "admin of a channel", kind: "channel", role: "admin", state: "", addBy: "",
                    title: "Channel Info", settings: true, add: true, addByShown: false,
                    edit: true, del: false, stateLine: "", loads: true},
                {tag: "member of an open group", kind: "group", role: "member", state: "",
                    addBy: "members", title: "Group Info", settings: true, add: true,
                    addByShown: false, edit: false, del: false, stateLine: "", loads: true},
                {tag: "member of a closed group", kind: "group", role: "member", state: "",
                    addBy: "admins", title: "Group Info", settings: true, add: false,
                    addByShown: false, edit: false, del: false, stateLine: "", loads: true},
                {tag: "subscriber", kind: "channel", role: "member", state: "",
                    addBy: "members", title: "Channel Info", settings: true, add: false,
                    addByShown: false, edit: false, del: false, stateLine: "", loads: true},
                {tag: "left, still saying owner", kind: "group", role: "owner", state: "left",
                    addBy: "", title: "Group Info", settings: false, add: false,
                    addByShown: false, edit: false, del: false,
                    stateLine: "You are no longer here", loads: false},
                {tag: "deleted channel", kind: "channel", role: "", state: "deleted", addBy: "",
                    title: "Channel Info", settings: false, add: false, addByShown: false,
                    edit: false, del: false, stateLine: "This channel was deleted",
                    loads: false}
            ];
        }

        function test_sectionsFollowTheRole(data) {
            const view = open(data.kind, data.role, data.state, data.addBy);
            compare(find(view, "groupInfo.title").text, data.title);
            compare(shown(view, "groupInfo.settings"), data.settings);
            compare(shown(view, "groupInfo.add"), data.add);
            compare(shown(view, "groupInfo.invite"), data.add);
            compare(shown(view, "groupInfo.addBy"), data.addByShown);
            compare(shown(view, "groupInfo.edit"), data.edit);
            compare(shown(view, "groupInfo.delete"), data.del);
            verify(shown(view, "groupInfo.leave"));
            compare(find(view, "groupInfo.state").text, data.stateLine);
            compare(find(view, "groupInfo.subtitle").text, data.kind === "channel"
                    ? "Channel · 3 subscribers" : "Group · 3 members");
            answer(1, {ok: true, groups: []});
            compare(requests().length, data.loads ? 2 : 1);
        }

        // Each row of the owner's screen is drawn with its symbol.
        function test_everyRowShowsItsSymbol() {
            const view = open("group", "owner", "", "");
            for (const name of ["groupInfo.wallpaper", "groupInfo.add", "groupInfo.invite",
                    "groupInfo.leave", "groupInfo.delete"]) {
                verify(shown(view, name), name);
                verify(find(view, name).symbolShown, name + " has no symbol");
            }
            for (const name of ["groupInfo.notifications.symbol", "groupInfo.addBy.symbol"])
                verify(find(view, name).known, name + " draws nothing");
        }

        // Rows keep their order, a repeated member is replaced in place, and
        // "Show More" asks for the next mark.
        function test_memberPagesMerge() {
            const view = open("group", "owner", "", "");
            TestModels.addContact("bob", "Bob", "Stone");
            loadPage(view, people, true);
            compare(find(view, "groupInfo.member.me").contentItem.name, "You");
            compare(find(view, "groupInfo.member.bob").contentItem.name, "Bob Stone");
            compare(find(view, "groupInfo.member.ann").contentItem.roleLabel, "admin");
            compare(find(view, "groupInfo.member.bob").contentItem.roleLabel, "");
            click(view, "groupInfo.moreMembers");
            compare(requests()[2], "members g-1");
            compare(request(3).after, 7);
            // A second press while the page loads asks for nothing.
            verify(!shown(view, "groupInfo.moreMembers"));
            answer(3, {ok: true, member_list: [{user_id: "ann", role: "member"},
                    {user_id: "cy", role: "member"}]});
            tryVerify(() => shown(view, "groupInfo.member.cy"));
            compare(view.model.memberActions.memberIds, ["me", "ann", "bob", "cy"]);
            shoot("group-info");
            compare(find(view, "groupInfo.member.ann").contentItem.roleLabel, "");
            verify(!shown(view, "groupInfo.moreMembers"));
        }

        // The card gets exactly the actions the viewer may take, and an
        // action closes it, runs the operation and refreshes.
        function test_memberCardActions_data() {
            return [
                {tag: "owner on a member", role: "owner", member: "bob",
                    buttons: [true, false, true, true]},
                {tag: "owner on an admin", role: "owner", member: "ann",
                    buttons: [false, true, true, true]},
                {tag: "admin on a member", role: "admin", member: "bob",
                    buttons: [true, false, false, true]},
                {tag: "admin on the owner", role: "admin", member: "zed",
                    buttons: [false, false, false, false]},
                {tag: "member on a member", role: "member", member: "bob",
                    buttons: [false, false, false, false]}
            ];
        }

        function test_memberCardActions(data) {
            const view = open("group", data.role, "", "");
            loadPage(view, [{user_id: "me", role: data.role}, {user_id: "zed", role: "owner"},
                    {user_id: "ann", role: "admin"}, {user_id: "bob", role: "member"}], false);
            click(view, "groupInfo.member." + data.member);
            const sheet = find(view, "groupInfo.cardSheet");
            tryCompare(sheet, "opened", true);
            const names = ["groupMember.makeAdmin", "groupMember.removeAdmin",
                "groupMember.transfer", "groupMember.remove"];
            for (let i = 0; i < names.length; ++i) {
                compare(shown(sheet.contentItem, names[i]), data.buttons[i], names[i]);
                if (data.buttons[i])
                    verify(find(sheet.contentItem, names[i]).symbolShown, names[i] + " has no symbol");
            }
            for (const name of ["groupMember.message", "groupMember.contact"])
                verify(find(sheet.contentItem, name).symbolShown, name + " has no symbol");
            compare(shown(sheet.contentItem, "groupMember.management"),
                    data.buttons.indexOf(true) >= 0);
            verify(shown(sheet.contentItem, "groupMember.message"));
            compare(find(sheet.contentItem, "groupMember.title").text, "Member");
            if (data.tag === "owner on a member")
                shoot("member-card");
        }

        // The member rows are stops of Tab; Down goes to the next member
        // and Return opens the card of the one with the focus.
        function test_memberRowsTakeTheKeyboard() {
            const view = open("group", "owner", "", "");
            loadPage(view, [{user_id: "me", role: "owner"}, {user_id: "ann", role: "admin"},
                    {user_id: "bob", role: "member"}], false);
            const ann = find(view, "groupInfo.member.ann");
            const bob = find(view, "groupInfo.member.bob");
            tryVerify(() => bob.visible);
            const focused = () => host.Window.activeFocusItem;
            find(view, "groupInfo.member.me").forceActiveFocus(Qt.TabFocusReason);
            keyClick(Qt.Key_Tab);
            compare(focused(), ann);
            verify(findChild(ann, "listRow.focusFrame").visible);
            keyClick(Qt.Key_Down);
            compare(focused(), bob);
            keyClick(Qt.Key_Return);
            const sheet = find(view, "groupInfo.cardSheet");
            tryCompare(sheet, "opened", true);
            compare(find(sheet.contentItem, "groupMember.title").text, "Member");
        }

        // The card shows the member's profile as it arrives: its name, then
        // the job and organisation line and the phone numbers with the empty
        // ones left out; a profile without them shows no details.
        function test_memberCardShowsProfileDetails() {
            const view = open("group", "owner", "", "");
            loadPage(view, people, false);
            click(view, "groupInfo.member.bob");
            const sheet = find(view, "groupInfo.cardSheet");
            tryCompare(sheet, "opened", true);
            const card = sheet.contentItem;
            compare(find(card, "groupMember.name").text, "bob");
            verify(!shown(card, "groupMember.id"));
            verify(!shown(card, "groupMember.details"));

            const field = value => ({value: value, "public": true});
            TestModels.answerPeerProfile(JSON.stringify({
                username: "bob", rev: 2,
                fields: {given_name: field("Bob"), family_name: field("Stone"),
                    job_title: field("Harbour pilot"), organization: field("Port of Kandro")},
                phones: [field("+1 555 0101"), field(""), field("+44 20 7946 0000")]
            }));
            tryCompare(find(card, "groupMember.name"), "text", "Bob Stone");
            verify(shown(card, "groupMember.id"));
            verify(shown(card, "groupMember.details"));
            compare(find(card, "groupMember.organisation").text,
                    "Harbour pilot, Port of Kandro");
            const phones = findAllChildren(card, "groupMember.phone");
            compare(phones.map(p => p.text), ["+1 555 0101", "+44 20 7946 0000"]);
            shoot("member-card-details");

            // A later profile without job, organisation or numbers.
            TestModels.answerPeerProfile(JSON.stringify({
                username: "bob", rev: 3, fields: {given_name: field("Bob")}, phones: [field("")]
            }));
            tryCompare(find(card, "groupMember.name"), "text", "Bob");
            verify(!shown(card, "groupMember.details"));
        }

        function test_makeAdminRefreshes() {
            const view = open("group", "owner", "", "");
            loadPage(view, people, false);
            click(view, "groupInfo.member.bob");
            const sheet = find(view, "groupInfo.cardSheet");
            tryCompare(sheet, "opened", true);
            click(sheet.contentItem, "groupMember.makeAdmin");
            tryCompare(sheet, "visible", false);
            compare(requests()[2], "role g-1");
            compare(request(3).role, "admin");
            compare(request(3).members, ["bob"]);
            verify(view.model.task.busy);
            verify(shown(view, "groupInfo.busy"));
            verify(!shown(view, "groupInfo.edit"));
            answer(3, {ok: true});
            verify(!view.model.task.busy);
            compare(requests()[3], "info ");
            answer(4, {ok: true, groups: []});
            compare(requests()[4], "members g-1");
        }

        // The owner's leave: refused with "transfer ownership first", the
        // owner picks a successor, ownership moves, the leave goes again.
        function test_ownerLeavesThroughNewOwner() {
            const view = open("group", "owner", "", "");
            loadPage(view, people, false);
            click(view, "groupInfo.leave");
            const alert = find(view, "groupInfo.leaveAlert");
            tryCompare(alert, "opened", true);
            click(alert, "groupInfo.leaveConfirm");
            compare(requests()[2], "leave g-1");
            answer(3, {ok: false, error: "transfer ownership first"});
            const sheet = find(view, "groupInfo.ownerSheet");
            tryCompare(sheet, "opened", true);
            verify(!view.model.task.hasError);
            shoot("new-owner");
            // Every loaded member but the user, admins too.
            verify(!shown(sheet.contentItem, "groupInfo.candidate.me"));
            verify(shown(sheet.contentItem, "groupInfo.candidate.ann"));
            click(sheet.contentItem, "groupInfo.candidate.bob");
            tryCompare(sheet, "visible", false);
            compare(requests()[3], "role g-1");
            compare(request(4).role, "owner");
            compare(request(4).members, ["bob"]);
            answer(4, {ok: true});
            compare(requests()[4], "leave g-1");
            answer(5, {ok: true});
            compare(dismissed.count, 1);
            compare(TestModels.chatField("g-1", "state"), "left");
        }

        function test_leaveRefusalsOtherThanTransfer_data() {
            return [
                {tag: "other case", reason: "Transfer ownership first"},
                {tag: "more text", reason: "transfer ownership first!"},
                {tag: "empty", reason: ""}
            ];
        }

        function test_leaveRefusalsOtherThanTransfer(data) {
            const view = open("group", "owner", "", "");
            loadPage(view, people, false);
            view.model.leaving.leave();
            answer(3, {ok: false, error: data.reason});
            verify(view.model.task.hasError);
            verify(shown(view, "groupInfo.error"));
            verify(!view.model.leaving.pickSuccessor);
            compare(dismissed.count, 0);
        }

        // A refused change shows its message; the toggle stays where the
        // store says; the next action clears the message at once.
        function test_failureShowsAndClears() {
            const view = open("group", "member", "", "");
            loadPage(view, people, false);
            const toggle = find(view, "groupInfo.notifications");
            verify(!toggle.checked);
            waitForRendering(host);
            mouseClick(toggle);
            verify(!toggle.checked);
            compare(requests()[2], "notify g-1");
            compare(request(3).on, true);
            answer(3, {ok: false, error: "rate limited"});
            verify(shown(view, "groupInfo.error"));
            verify(!toggle.checked);
            click(view, "groupInfo.leave");
            tryCompare(find(view, "groupInfo.leaveAlert"), "opened", true);
            click(view, "groupInfo.leaveConfirm");
            verify(!view.model.task.hasError);
            verify(!shown(view, "groupInfo.error"));
        }

        function test_transferAlertNamesTheMember() {
            const view = open("group", "owner", "", "");
            TestModels.addContact("ann", "Ann", "");
            loadPage(view, people, false);
            view.confirmTransfer = "ann";
            const alert = find(view, "groupInfo.transferAlert");
            tryCompare(alert, "opened", true);
            compare(find(view, "groupInfo.transferMessage").text,
                    "Ann becomes the owner and you become an admin. Only the new owner can undo this.");
            click(view, "groupInfo.transferCancel");
            tryCompare(alert, "visible", false);
            compare(view.confirmTransfer, "");
            compare(requests().length, 2);
            view.confirmTransfer = "ann";
            tryCompare(alert, "opened", true);
            click(view, "groupInfo.transferConfirm");
            compare(requests()[2], "role g-1");
            compare(request(3).role, "owner");
            compare(request(3).members, ["ann"]);
        }

        function test_deleteFailureKeepsTheScreen() {
            const view = open("channel", "owner", "", "");
            loadPage(view, people, false);
            click(view, "groupInfo.delete");
            const alert = find(view, "groupInfo.deleteAlert");
            tryCompare(alert, "opened", true);
            compare(alert.title, "Delete Channel");
            click(view, "groupInfo.deleteConfirm");
            compare(requests()[2], "delete g-1");
            answer(3, {ok: false, error: "not allowed"});
            verify(shown(view, "groupInfo.error"));
            compare(dismissed.count, 0);
            view.model.leaving.deleteGroup();
            answer(4, {ok: true});
            compare(dismissed.count, 1);
        }

        // A channel subscriber whose member list is withheld sees no list
        // and no error; an admin of the channel sees the error.
        function test_withheldMembers_data() {
            return [{tag: "subscriber", role: "member", hidden: true},
                {tag: "admin", role: "admin", hidden: false}];
        }

        function test_withheldMembers(data) {
            const view = open("channel", data.role, "", "");
            answer(1, {ok: true, groups: []});
            answer(2, {ok: false, error: "not allowed"});
            compare(view.model.members.membersHidden, data.hidden);
            compare(shown(view, "groupInfo.members"), !data.hidden);
            compare(view.model.task.hasError, !data.hidden);
            if (data.hidden)
                shoot("channel-info");
        }

        // Added members leave the sheet empty for next time; the picker never
        // offers the loaded members or the user.
        // A wallpaper picked here is the group's own: it is kept under the
        // key the chat screen reads (the chat's id in upper case), and the
        // chat screen is told at once.
        function test_wallpaperPickedHereIsTheGroupsOwn() {
            const view = open("group", "admin", "", "");
            const chosen = createTemporaryQmlObject("import QtTest; SignalSpy { signalName: \"wallpaperChosen\" }", host);
            chosen.target = view;
            click(view, "groupInfo.wallpaper");
            const sheet = find(view, "groupInfo.wallpaperSheet");
            tryCompare(sheet, "opened", true);
            compare(find(sheet.contentItem, "groupInfo.wallpaper.title").text, "Wallpaper");
            const picker = find(sheet.contentItem, "wallpaper.picker");
            click(picker, "wallpaper.sky");
            tryCompare(picker, "current", "sky");
            tryVerify(() => chosen.count > 0);
            const stored = createTemporaryQmlObject("import Kandro.Library; ChatWallpaperChoice {}", host);
            stored.chat = view.chatId.toUpperCase();
            stored.load();
            compare(stored.chosen, "sky");
            click(picker, "wallpaper.default");
            tryCompare(picker, "current", "");
            // A tile takes the focus from Tab, and Return picks it as a click
            // does.
            const sky = find(picker, "wallpaper.sky");
            compare(sky.focusPolicy & Qt.TabFocus, Qt.TabFocus);
            sky.forceActiveFocus(Qt.TabFocusReason);
            verify(findChild(sky, "listRow.focusFrame").visible);
            keyClick(Qt.Key_Return);
            tryCompare(picker, "current", "sky");
            click(picker, "wallpaper.default");
            tryCompare(picker, "current", "");
            click(sheet.contentItem, "groupInfo.wallpaper.close");
            tryCompare(sheet, "visible", false);
        }

        function test_addMembersSheet() {
            const view = open("group", "admin", "", "");
            TestModels.addContact("bob", "Bob", "");
            TestModels.addContact("dora", "Dora", "");
            loadPage(view, people, false);
            click(view, "groupInfo.add");
            const sheet = find(view, "groupInfo.addSheet");
            tryCompare(sheet, "opened", true);
            const confirm = find(sheet.contentItem, "groupInfo.add.confirm");
            verify(!confirm.enabled);
            verify(findChild(sheet.contentItem, "groupMembers.row.bob") === null);
            click(sheet.contentItem, "groupMembers.row.dora");
            tryVerify(() => confirm.enabled);
            waitForRendering(host);
            mouseClick(confirm);
            tryCompare(sheet, "visible", false);
            compare(requests()[2], "add g-1");
            compare(request(3).members, ["dora"]);
            answer(3, {ok: true, members: ["dora"]});
            compare(requests()[3], "info ");
            click(view, "groupInfo.add");
            tryCompare(sheet, "opened", true);
            tryVerify(() => findChild(sheet.contentItem, "groupInfo.add.confirm") !== null);
            verify(!findChild(sheet.contentItem, "groupInfo.add.confirm").enabled);
        }
    }
}
