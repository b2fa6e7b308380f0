import QtQuick
import QtQuick.Controls
import QtTest
import Kandro.Settings
import Kandro.Testing
import Kandro.Ui

// The settings hub on the test double of the chat view model: the profile
// section, the connection state, the rows' pages, the sign-in request and
// the About row.
Item {
    id: host
    width: 420
    height: 760

    Component {
        id: surfaceComponent
        FakeChatSurface {}
    }
    Component {
        id: hubComponent
        SettingsHubView {
            anchors.fill: parent
        }
    }

    TestCase {
        name: "SettingsHubView"
        when: windowShown

        function makeHub(vm) {
            const hub = createTemporaryObject(hubComponent, host, { chatVM: vm });
            waitForRendering(hub);
            return hub;
        }
        function row(hub, name) {
            const r = findChild(hub, name);
            verify(r, name);
            return r;
        }
        function shoot(name) {
            if (Probe.shots !== "")
                grabImage(host).save(Probe.shots + "/" + name + ".png");
        }
        function signIn(vm) {
            vm.registerUser("alice", "secret");
            vm.selfId = "alice";
            vm.connectWithPassword("secret");
            tryVerify(() => vm.connected);
        }

        function init() {
            TestSettings.clear();
            AppPalette.applyAppTheme();
        }

        function test_profileSectionOnlyAfterSignIn() {
            const vm = createTemporaryObject(surfaceComponent, host);
            const hub = makeHub(vm);
            const profile = row(hub, "settings.profile");
            verify(!profile.visible);
            // The Connect row is the first row the user sees.
            const connect = row(hub, "settings.connect");
            compare(connect.mapToItem(hub, 0, 0).y, 0);
            shoot("hub-signed-out");

            vm.selfId = "alice";
            verify(profile.visible);
            compare(findChild(profile, "settings.profile.title").text, "alice");
            compare(findChild(profile, "settings.profile.subtitle").text, "Profile, photo and details");
            compare(profile.Accessible.name, "alice, Profile, photo and details");
            // The row opens the own profile screen.
            profile.clicked();
            tryCompare(hub, "depth", 2);
            compare(hub.currentItem.objectName, "settings.profilePage");
            compare(hub.currentItem.kandroId, "alice");
            compare(hub.pageTitle, "Profile");
        }

        function test_connectionStateFollowsWithoutLeaving() {
            const vm = createTemporaryObject(surfaceComponent, host);
            vm.selfId = "alice";
            const hub = makeHub(vm);
            const connect = row(hub, "settings.connect");
            const detail = findChild(connect, "hub.row.detail");
            const devices = row(hub, "settings.devices");
            compare(detail.text, "Not connected");
            compare(detail.color, AppPalette.secondaryText);
            verify(!devices.enabled);
            mouseClick(devices);
            compare(hub.depth, 1);
            shoot("hub-offline");

            signIn(vm);
            compare(detail.text, "Connected");
            compare(detail.color, Qt.color("green"));
            verify(devices.enabled);
            compare(hub.depth, 1);
            mouseClick(devices);
            tryCompare(hub, "depth", 2);
            shoot("hub-devices");
        }

        function test_rowsOpenTheirPages_data() {
            return [
                { tag: "connect", row: "settings.connect", title: "Connect" },
                { tag: "appearance", row: "settings.appearance", title: "Appearance", page: "settings.appearancePage" },
                { tag: "reactions", row: "settings.reactions", title: "Reactions", page: "reactions.page" },
                { tag: "privacy", row: "settings.privacy", title: "Privacy", page: "privacy.page" },
                { tag: "data", row: "settings.dataStorage", title: "Data and Storage", page: "settings.dataStoragePage" },
                { tag: "sounds", row: "settings.sounds", title: "Sounds", page: "settings.soundsPage" },
                { tag: "voice", row: "settings.voiceToText", title: "Voice to Text", page: "settings.voiceToTextPage" },
                { tag: "media", row: "settings.media", title: "Microphone and Camera", page: "settings.mediaPage" },
                { tag: "language", row: "settings.language", title: "Language", page: "settings.languagePage" },
                { tag: "contact", row: "settings.contactUs", title: "Contact Us", page: "settings.contactUsPage" }
            ];
        }
        function test_rowsOpenTheirPages(data) {
            const vm = createTemporaryObject(surfaceComponent, host);
            const hub = makeHub(vm);
            compare(hub.pageTitle, "Settings");
            const r = row(hub, data.row);
            // A screen reader reads the row by the title a person reads on it.
            compare(r.Accessible.name, data.title);
            r.clicked();
            tryCompare(hub, "depth", 2);
            compare(hub.pageTitle, data.title);
            // Rows with a page of their own never open the placeholder.
            if (data.page !== undefined)
                compare(hub.currentItem.objectName, data.page);
            hub.pop(null, StackView.Immediate);
            compare(hub.depth, 1);
            compare(hub.pageTitle, "Settings");
        }

        // At the keyboard: each row is a stop of Tab, Down and Up go to the
        // row below and above, and Return opens the focused row's page.
        function test_rowsByKeyboard() {
            const vm = createTemporaryObject(surfaceComponent, host);
            const hub = makeHub(vm);
            const appearance = row(hub, "settings.appearance");
            const reactions = row(hub, "settings.reactions");
            const focused = () => host.Window.activeFocusItem;
            appearance.forceActiveFocus(Qt.TabFocusReason);
            keyClick(Qt.Key_Tab);
            verify(focused() !== appearance && focused() !== null, "Tab stayed on the row");
            keyClick(Qt.Key_Backtab, Qt.ShiftModifier);
            compare(focused(), appearance);
            keyClick(Qt.Key_Down);
            compare(focused(), reactions);
            keyClick(Qt.Key_Up);
            compare(focused(), appearance);
            keyClick(Qt.Key_Return);
            tryCompare(hub, "depth", 2);
            compare(hub.pageTitle, "Appearance");
        }

        // A page that slides in is where it is drawn all the way: while the
        // stack takes no input its page is not yet at its place, and it is
        // there once the stack takes input again; the same going back.
        function test_aSlidingPageIsWhereItIsDrawn() {
            const vm = createTemporaryObject(surfaceComponent, host);
            const hub = makeHub(vm);
            row(hub, "settings.appearance").clicked();
            verify(hub.busy);
            const page = hub.currentItem;
            verify(page.x > 0, `the entering page is at ${page.x} while it slides`);
            tryCompare(hub, "busy", false);
            compare(page.x, 0);
            hub.pop();
            verify(hub.busy);
            const root = hub.currentItem;
            verify(root.x < 0, `the root page is at ${root.x} while it comes back`);
            tryCompare(hub, "busy", false);
            compare(root.x, 0);
        }

        function test_rowsThatOpenSheets_data() {
            return [
                { tag: "diagnostics", row: "settings.diagnostics", signal: "diagnosticsRequested" },
                { tag: "logs", row: "settings.logs", signal: "logsRequested" },
                { tag: "blocked", row: "settings.blocked", signal: "blockedRequested" }
            ];
        }
        function test_rowsThatOpenSheets(data) {
            const vm = createTemporaryObject(surfaceComponent, host);
            const hub = makeHub(vm);
            let raised = 0;
            hub[data.signal].connect(() => ++raised);
            row(hub, data.row).clicked();
            compare(raised, 1);
            compare(hub.depth, 1);
        }

        function test_aboutPostsShowAboutAndPushesNothing() {
            const vm = createTemporaryObject(surfaceComponent, host);
            const hub = makeHub(vm);
            const before = Probe.aboutPosts;
            mouseClick(row(hub, "settings.about"));
            compare(Probe.aboutPosts, before + 1);
            compare(hub.depth, 1);
        }

        function test_connectRequestPushesOnce_data() {
            return [
                { tag: "raised before the hub shows", early: true },
                { tag: "raised while the hub shows", early: false }
            ];
        }
        function test_connectRequestPushesOnce(data) {
            const vm = createTemporaryObject(surfaceComponent, host);
            if (data.early)
                vm.alerts.openConnectRequested = true;
            const hub = makeHub(vm);
            if (!data.early)
                vm.alerts.openConnectRequested = true;
            compare(hub.depth, 2);
            verify(hub.showConnect);
            verify(!vm.alerts.openConnectRequested);
            compare(hub.pageTitle, "Connect");

            // Raised again while the page is up: nothing more is pushed.
            vm.alerts.openConnectRequested = true;
            compare(hub.depth, 2);
            verify(!vm.alerts.openConnectRequested);

            hub.pop(null, StackView.Immediate);
            verify(!hub.showConnect);
            vm.alerts.openConnectRequested = true;
            compare(hub.depth, 2);
            verify(hub.showConnect);
        }

        // The start's own request comes before the window has drawn a frame:
        // the page is in place at once, as a slide would hold the stack's
        // input while the first frames are drawn. Later requests slide.
        function test_connectRequestSlidesOnlyOnceTheWindowIsDrawn() {
            const vm = createTemporaryObject(surfaceComponent, host);
            vm.alerts.openConnectRequested = true;
            const hub = makeHub(vm);
            compare(hub.depth, 2);
            verify(!hub.busy, "the start's request pushed without a slide");
            compare(hub.currentItem.x, 0);

            hub.pop(null, StackView.Immediate);
            tryVerify(() => hub.windowShown);
            vm.alerts.openConnectRequested = true;
            compare(hub.depth, 2);
            verify(hub.busy, "a request on a drawn window slides the page in");
        }

        function test_rowConnectLeavesShowConnect() {
            const vm = createTemporaryObject(surfaceComponent, host);
            const hub = makeHub(vm);
            row(hub, "settings.connect").clicked();
            tryCompare(hub, "depth", 2);
            verify(!hub.showConnect);
        }
    }
}
