import QtQuick
import QtQuick.Controls
import QtTest
import Kandro.Account
import Kandro.Calls
import Kandro.Root
import Kandro.Testing
import Kandro.Ui

Item {
    id: host
    width: 1000
    height: 640

    Component {
        id: chatComponent
        FakeChatSurface {}
    }
    Component {
        id: appComponent
        FakeAppSurface {}
    }
    Component {
        id: callComponent
        FakeCallSurface {}
    }
    Component {
        id: asidePopupComponent
        Popup {
            parent: Overlay.overlay
            x: 8
            y: 8
            width: 120
            height: 40
        }
    }
    Component {
        id: rootComponent
        RootView {
            anchors.fill: parent
        }
    }
    Component {
        id: modalFocusComponent
        ModalFocus {}
    }
    Component {
        id: focusRingComponent
        Item {
            property alias ring: ring
            property alias primary: primary
            property alias plain: plain
            anchors.fill: parent
            Row {
                Button {
                    id: primary
                    text: "Primary"
                    highlighted: true
                }
                Button {
                    id: plain
                    text: "Plain"
                }
            }
            FocusRing {
                id: ring
                window: host.Window.window
            }
        }
    }

    TestCase {
        id: test
        name: "RootView"
        when: windowShown

        property var chat
        property var app
        property var call

        function init() {
            TestSettings.clear();
            chat = createTemporaryObject(chatComponent, host);
            app = createTemporaryObject(appComponent, host);
            call = createTemporaryObject(callComponent, host);
            chat.registerUser("alice", "correct horse");
        }

        function launch() {
            return createTemporaryObject(rootComponent, host, {
                chatVM: chat, appVM: app, callVM: call
            });
        }

        function find(root, name) {
            const item = findChild(root, name);
            verify(item !== null, "no item named " + name);
            return item;
        }

        // Signs in through the connect panel once the start-up's deferred
        // step has run: that step signs in with whatever password the field
        // holds, so keys typed before it would be sent half typed. The click
        // waits until the settings stack has slid the connect page in: a
        // stack takes no clicks while a page moves.
        function signIn(view, user, password) {
            tryCompare(view.model, "deferredAutoConnectPending", false);
            const field = find(view, "connect.username");
            field.forceActiveFocus();
            field.selectAll();
            for (const c of user)
                keyClick(c);
            const pw = find(find(view, "connect.password"), "secureField.input");
            pw.forceActiveFocus();
            for (const c of password)
                keyClick(c);
            tryCompare(find(view, "settings.hub"), "busy", false);
            mouseClick(find(view, "connect.connect"));
        }

        function test_firstLaunchShowsTheConnectPanel() {
            const view = launch();
            compare(view.model.selectedTab, RootViewModel.Settings);
            // The settings hub took the sign-in request: the connect page is
            // pushed and the request lowered.
            verify(!chat.alerts.openConnectRequested);
            verify(find(view, "column.settings").visible);
            verify(find(view, "column.settings").hub.showConnect);
            verify(find(view, "connect.panel").visible);
            verify(find(view, "connect.createAccount").visible);
            verify(find(view, "tab.settings").selected);
            verify(find(view, "detail.placeholder").visible);
            compare(app.startCalls, 1);
            // Half a second later the deferred step finds nothing to resume.
            tryCompare(view.model, "deferredAutoConnectPending", false);
            compare(chat.startedResumes, 0);
            compare(chat.connectCalls, 0);
        }

        function test_deferredStepSignsInWithAPasswordLeftInTheField() {
            const view = launch();
            const field = find(view, "connect.username");
            field.forceActiveFocus();
            for (const c of "alice")
                keyClick(c);
            const pw = find(find(view, "connect.password"), "secureField.input");
            pw.forceActiveFocus();
            for (const c of "correct horse")
                keyClick(c);
            // The keyboard leaves the field: the password is no longer being
            // typed. Nothing stored to resume: it signs in.
            field.forceActiveFocus();
            tryCompare(view.model, "deferredAutoConnectPending", false);
            compare(chat.connectCalls, 1);
            tryCompare(chat, "connected", true);
        }

        function test_signInLandsInTheChatsTab() {
            const view = launch();
            signIn(view, "alice", "correct horse");
            tryCompare(chat, "connected", true);
            compare(view.model.selectedTab, RootViewModel.Chats);
            verify(find(view, "column.chats").visible);
            verify(find(view, "tab.chats").selected);
            verify(!find(view, "tab.settings").selected);
            verify(find(view, "chats.empty").visible);
            compare(chat.sharedItemsCalls, 1);
            compare(TestSettings.value("kandro_saved_selfId"), "alice");
        }

        function test_storedSessionResumesWithoutThePanel() {
            chat.storedSession = true;
            TestSettings.setValue("kandro_saved_selfId", "alice");
            const view = launch();
            verify(!chat.alerts.openConnectRequested);
            verify(view.model.deferredAutoConnectPending);
            tryCompare(chat, "connected", true);
            compare(chat.startedResumes, 1);
            compare(chat.connectCalls, 0);
            compare(view.model.selectedTab, RootViewModel.Chats);
        }

        function test_autoConnectOffStopsTheResume() {
            chat.storedSession = true;
            TestSettings.setValue("kandro_auto_connect", false);
            const view = launch();
            verify(!view.model.deferredAutoConnectPending);
            verify(!chat.alerts.openConnectRequested);
            view.model.handleActivation(true);
            compare(chat.resumeCalls, 0);
            verify(!chat.connected);
            compare(view.model.selectedTab, RootViewModel.Settings);
        }

        function test_failedConnectionShowsTheAlert() {
            const view = launch();
            signIn(view, "alice", "wrong");
            tryCompare(find(view, "connect.error"), "visible", true);
            compare(find(view, "connect.error").text, "\u26A0 connect failed: invalid credentials");
            chat.clearConnectError();
            chat.failNextWithEchCertificate();
            const pw = find(find(view, "connect.password"), "secureField.input");
            compare(pw.text, "", "the field is emptied after the attempt");
            pw.forceActiveFocus();
            for (const c of "correct horse")
                keyClick(c);
            mouseClick(find(view, "connect.connect"));
            const alert = find(view, "alert.connectionNotCompleted");
            tryCompare(alert, "opened", true);
            compare(alert.title, "Connection not completed");
            compare(alert.message, "The server's certificate could not be confirmed on this network.");
            verify(!chat.connected);
        }

        function test_termsGateNeedsAnAccept() {
            app.acceptResult = false;
            const view = launch();
            const gate = find(view, "sheet.terms");
            verify(!gate.visible);
            app.termsPending = true;
            tryCompare(gate, "opened", true);
            // The gate shows the terms themselves, not a placeholder.
            const terms = find(gate.contentItem, "policy.text");
            verify(terms.visible);
            verify(terms.text.indexOf("Terms of Use") >= 0);
            keyClick(Qt.Key_Escape);
            verify(gate.visible);
            mouseClick(find(gate.contentItem, "terms.accept"));
            tryCompare(find(gate.contentItem, "terms.failed"), "visible", true);
            verify(gate.visible);
            app.acceptResult = true;
            mouseClick(find(gate.contentItem, "terms.accept"));
            tryCompare(gate, "visible", false);
            verify(!app.termsPending);
            compare(chat.logoutCalls, 0);
        }

        // A first start raises the sign-up sheet, the terms gate and the
        // offer to protect the chats close together: they come one at a
        // time, in that order, and none opens over the terms gate.
        function test_promptsComeOneAtATimeAndNeverOverTheTermsGate() {
            const view = launch();
            const registration = find(view, "sheet.registration");
            const gate = find(view, "sheet.terms");
            const prompts = find(view, "root.encryptionPrompts");
            tryVerify(() => prompts.item !== null);
            const protect = prompts.item.protectSheet;

            view.model.sheets.showRegistration = true;
            tryCompare(registration, "opened", true);
            app.termsPending = true;
            prompts.item.model.protecting = true;
            // Waiting behind the sign-up sheet, not closed for good.
            verify(!gate.visible);
            verify(!protect.visible);
            verify(prompts.item.model.protecting);

            registration.close();
            tryCompare(gate, "opened", true);
            verify(!registration.visible);
            verify(!protect.visible);
            // Nothing comes over the gate, not even a sheet asked for now.
            view.model.sheets.showAbout = true;
            verify(!find(view, "sheet.about").visible);
            verify(gate.visible);

            mouseClick(find(gate.contentItem, "terms.accept"));
            tryCompare(gate, "visible", false);
            tryCompare(find(view, "sheet.about"), "opened", true);
            verify(!protect.visible);
            find(view, "sheet.about").close();
            tryCompare(protect, "opened", true);
            verify(!gate.visible);

            // Terms that turn pending while the offer shows put it aside,
            // and it comes back once they are accepted.
            app.termsPending = true;
            tryCompare(gate, "opened", true);
            tryCompare(protect, "visible", false);
            verify(prompts.item.model.protecting);
            mouseClick(find(gate.contentItem, "terms.accept"));
            tryCompare(gate, "visible", false);
            tryCompare(protect, "opened", true);

            mouseClick(find(protect.contentItem, "protect.later"));
            tryCompare(protect, "visible", false);
            verify(!prompts.item.model.protecting);
            compare(view.frontPrompt, "");
        }

        // The texts and pictures the view draws under `root`, with their
        // rectangles in the window: what shows wherever no popup covers it.
        function drawnItems(root) {
            const found = [];
            const walk = item => {
                if (!item.visible || item.opacity === 0)
                    return;
                const text = typeof item.text === "string" && item.text !== "";
                const picture = (item.status === Image.Ready && item.paintedWidth > 0)
                    || (item.known === true && typeof item.name === "string");
                if (text || picture)
                    found.push({
                        what: String(item) + (text ? " \"" + item.text + "\"" : ""),
                        rect: item.mapToItem(null, 0, 0, item.width, item.height)
                    });
                for (let i = 0; i < item.children.length; ++i)
                    walk(item.children[i]);
            };
            walk(root);
            return found;
        }

        function overlaps(a, b) {
            return a.x < b.x + b.width && b.x < a.x + a.width && a.y < b.y + b.height
                && b.y < a.y + a.height;
        }

        // Nothing of the window peeks out beside the encryption notice: the
        // empty detail column's title, centred in the column while the
        // notice is centred in the window, lay under the notice's right edge
        // and showed only its last letter, a stray "o" beside the OK button.
        function test_noTextOrPictureIsCutByTheEncryptionNotice() {
            const view = launch();
            const placeholder = find(view, "detail.placeholder");
            verify(placeholder.visible);
            // A popup elsewhere in the window (a menu, a tool tip) leaves it.
            const aside = createTemporaryObject(asidePopupComponent, view);
            aside.open();
            tryCompare(aside, "opened", true);
            verify(placeholder.visible);
            aside.close();
            tryCompare(aside, "visible", false);

            const prompts = find(view, "root.encryptionPrompts");
            tryVerify(() => prompts.item !== null);
            const notice = prompts.item.notice;
            // The encryption status outlives the view: a failure must not
            // leave the notice raised over the other tests.
            try {
                prompts.item.model.showUpdateOtherDevices = true;
                tryCompare(notice, "opened", true);
                waitForRendering(view);
                const box = notice.parent.mapToItem(null, notice.x, notice.y, notice.width,
                                                    notice.height);
                const ok = find(notice.footer, "e2ee.noticeOk");
                const button = ok.mapToItem(null, 0, 0, ok.width, ok.height);
                // Just beside the right edge (and its shadow), along the button.
                const beside = Qt.rect(box.x + box.width + 2, button.y, 20, button.height);
                const cut = drawnItems(view).filter(d => overlaps(d.rect, box)
                                                         && overlaps(d.rect, beside));
                compare(cut.map(d => d.what), []);

                // Closed, the notice gives the window back as it was.
                mouseClick(ok);
                tryCompare(notice, "visible", false);
                verify(!prompts.item.model.showUpdateOtherDevices);
                tryVerify(() => placeholder.visible);
            } finally {
                prompts.item.model.showUpdateOtherDevices = false;
            }
        }

        // The about sheet follows the request both ways: withdrawn while it
        // shows, it closes (its Close button's id must not stand for the
        // sheet's own close()).
        function test_aboutSheetClosesWhenItsRequestIsWithdrawn() {
            const view = launch();
            const about = find(view, "sheet.about");
            view.model.sheets.showAbout = true;
            tryCompare(about, "opened", true);
            view.model.sheets.showAbout = false;
            tryCompare(about, "visible", false);
            verify(!view.model.sheets.showAbout);
        }

        function test_mediaViewerLayerOpensAFreshViewerAndClosesWithEsc() {
            const view = launch();
            const layer = find(view, "root.mediaViewer");
            verify(!layer.visible);
            view.model.mediaViewer.openMediaViewer("/nowhere/photo.jpg", false, false);
            tryCompare(layer, "opacity", 1);
            const viewer = find(layer, "mediaViewer");
            compare(viewer.path, "/nowhere/photo.jpg");
            verify(find(viewer, "mediaViewer.rotate").visible);
            mouseClick(find(viewer, "mediaViewer.rotate"));
            compare(viewer.quarterTurns, 1);
            keyClick(Qt.Key_Escape);
            tryCompare(view.model.mediaViewer, "hasViewed", false);
            tryCompare(layer, "visible", false);
            // The next file gets a viewer of its own, unturned.
            view.model.mediaViewer.openMediaViewer("/nowhere/clip.mp4", true, false);
            tryCompare(layer, "opacity", 1);
            const next = find(layer, "mediaViewer");
            compare(next.quarterTurns, 0);
            verify(!find(next, "mediaViewer.rotate").visible);
            mouseClick(find(next, "mediaViewer.close"));
            tryCompare(view.model.mediaViewer, "hasViewed", false);
        }

        // The media viewer and the call overlay hold the keyboard while they
        // show, as a sheet does: the focus goes in, Tab goes round inside,
        // nothing behind can take it, and it comes back when they go.
        function test_mediaViewerAndCallOverlayHoldTheKeyboard() {
            const view = launch();
            const keeper = createTemporaryObject(modalFocusComponent, host);
            keeper.layers = view.modalLayers;
            keeper.window = host.Window.window;
            tryCompare(view.model, "deferredAutoConnectPending", false);
            const field = find(view, "connect.username");
            field.forceActiveFocus();
            const focused = () => host.Window.activeFocusItem;
            const inside = layer => {
                for (let item = focused(); item !== null; item = item.parent) {
                    if (item === layer)
                        return true;
                }
                return false;
            };

            const viewerLayer = find(view, "root.mediaViewer");
            view.model.mediaViewer.openMediaViewer("/nowhere/photo.jpg", false, false);
            tryVerify(() => inside(viewerLayer), 5000, "the focus in the media viewer");
            const seen = new Set();
            for (let i = 0; i < 9; ++i) {
                keyClick(Qt.Key_Tab, i % 3 === 2 ? Qt.ShiftModifier : Qt.NoModifier);
                verify(inside(viewerLayer), "Tab " + i + " left the viewer for " + focused());
                seen.add(focused().objectName);
            }
            verify(seen.has("mediaViewer.close") && seen.has("mediaViewer.rotate"), Array.from(seen).join(", "));
            field.forceActiveFocus();
            verify(inside(viewerLayer), "the field behind took the focus from the viewer");
            keyClick(Qt.Key_Escape);
            tryCompare(view.model.mediaViewer, "hasViewed", false);
            tryCompare(host.Window, "activeFocusItem", field);

            const overlay = find(view, "root.callOverlay");
            call.moveTo(CallSurface.Incoming, "dave", "video");
            tryVerify(() => inside(overlay), 5000, "the focus in the call overlay");
            const answer = find(view, "callOverlay.answer");
            for (let i = 0; i < 4 && focused() !== answer; ++i)
                keyClick(Qt.Key_Tab);
            compare(focused(), answer);
            keyClick(Qt.Key_Tab);
            verify(inside(overlay), "Tab left the call overlay for " + focused());
            keyClick(Qt.Key_Space);
            compare(call.actions, ["decline"]);
            call.moveTo(CallSurface.Idle, "", "");
            tryCompare(host.Window, "activeFocusItem", field);
        }

        // The keyboard's focus on a default button is framed, as the style
        // frames it on other buttons; a click's focus is not, nor a plain
        // button's, which the style frames itself.
        function test_focusOnADefaultButtonIsFramed() {
            const h = createTemporaryObject(focusRingComponent, host);
            verify(!h.ring.visible);
            h.plain.forceActiveFocus(Qt.TabFocusReason);
            verify(!h.ring.visible);
            keyClick(Qt.Key_Backtab, Qt.ShiftModifier);
            compare(host.Window.activeFocusItem, h.primary);
            verify(h.ring.visible);
            compare(h.ring.parent, h.primary);
            verify(h.ring.width > h.primary.width && h.ring.height > h.primary.height);
            keyClick(Qt.Key_Tab);
            verify(!h.ring.visible);
            mouseClick(h.primary);
            h.primary.forceActiveFocus(Qt.MouseFocusReason);
            verify(!h.ring.visible);
        }

        // The tab bar by keyboard: Tab and Shift+Tab reach each tab in
        // turn, Return or Space opens the focused one, Left and Right go
        // along the bar and round at its ends.
        function test_tabBarByKeyboard() {
            const view = launch();
            const tabs = ["contacts", "chats", "calls", "settings"].map(n => find(view, "tab." + n));
            const focused = () => host.Window.activeFocusItem;
            tabs[0].forceActiveFocus(Qt.TabFocusReason);
            for (let i = 1; i < tabs.length; ++i) {
                keyClick(Qt.Key_Tab);
                compare(focused(), tabs[i], "Tab " + i);
            }
            keyClick(Qt.Key_Backtab, Qt.ShiftModifier);
            compare(focused(), tabs[2]);
            keyClick(Qt.Key_Return);
            compare(view.model.selectedTab, RootViewModel.Calls);
            keyClick(Qt.Key_Right);
            compare(focused(), tabs[3]);
            keyClick(Qt.Key_Space);
            compare(view.model.selectedTab, RootViewModel.Settings);
            keyClick(Qt.Key_Right);
            compare(focused(), tabs[0]);
            keyClick(Qt.Key_Left);
            compare(focused(), tabs[3]);
            compare(view.model.selectedTab, RootViewModel.Settings);
        }

        function test_badgesTabsAndColumns() {
            const view = launch();
            app.setChatRows([
                { id: "c1", title: "Bob", unread: 2 },
                { id: "c2", title: "Team", kind: "group", unread: 3 }
            ]);
            const chatsBadge = find(view, "tab.chats.badge");
            verify(chatsBadge.visible);
            compare(find(view, "tab.chats.badgeText").text, "5");
            verify(!find(view, "tab.contacts.badge").visible);
            verify(!find(view, "tab.calls.badge").visible);
            verify(!find(view, "tab.settings.badge").visible);

            mouseClick(find(view, "tab.calls"));
            compare(view.model.selectedTab, RootViewModel.Calls);
            verify(find(view, "column.calls").visible);
            const selected = ["contacts", "chats", "calls", "settings"].filter(
                n => find(view, "tab." + n).selected);
            compare(selected, ["calls"]);

            mouseClick(find(view, "tab.chats"));
            verify(find(view, "chats.list").visible);
            tryVerify(() => findChild(view, "chatRow.c2") !== null);
            mouseClick(find(view, "chatRow.c2"));
            compare(view.model.selectedChatId, "c2");
            verify(find(view, "detail.chat").visible);
            verify(!find(view, "detail.placeholder").visible);
            // The open chat stays while another tab is shown.
            mouseClick(find(view, "tab.contacts"));
            verify(find(view, "column.contacts").visible);
            verify(find(view, "detail.chat").visible);

            const sidebar = find(view, "root.sidebar");
            verify(sidebar.width >= 300 && sidebar.width <= 460, "sidebar width " + sidebar.width);
            const bar = find(view, "root.tabBar");
            compare(bar.y + bar.height, sidebar.height);
            const content = find(view, "root.tabContent");
            compare(content.y + content.height, bar.y);

            app.setChatRows([]);
            verify(!chatsBadge.visible);
            verify(find(view, "detail.placeholder").visible);
        }

        function test_callOverlayAndWindowRequests() {
            const view = launch();
            const overlay = find(view, "root.callOverlay");
            const requests = signalSpyComponent.createObject(view, {
                target: view, signalName: "callWindowRequested"
            });
            call.moveTo(CallSurface.Incoming, "dave", "video");
            verify(overlay.visible);
            compare(find(view, "callOverlay.title").text, "Incoming call");
            compare(requests.count, 0);
            mouseClick(find(view, "callOverlay.answer"));
            mouseClick(find(view, "callOverlay.decline"));
            compare(call.actions, ["answer", "decline"]);
            call.moveTo(CallSurface.Ended, "", "", "missed");
            verify(overlay.visible);
            compare(find(view, "callOverlay.title").text, "Call ended");
            call.moveTo(CallSurface.Outgoing, "erin", "audio");
            verify(!overlay.visible);
            compare(requests.count, 1);
        }

        // Screens offer to start a call only while connected and while no
        // call rings, is placed or runs.
        function test_callsCanStartOnlyWhenNothingElseRuns() {
            const view = launch();
            verify(!view.canStartCall);
            signIn(view, "alice", "correct horse");
            tryCompare(chat, "connected", true);
            verify(view.canStartCall);
            const rows = [[CallSurface.Incoming, false], [CallSurface.Outgoing, false],
                          [CallSurface.Connecting, false], [CallSurface.Active, false],
                          [CallSurface.Ended, true], [CallSurface.Idle, true]];
            for (const [state, offered] of rows) {
                call.moveTo(state, state === CallSurface.Idle ? "" : "dave", "audio");
                compare(view.canStartCall, offered, "state " + state);
            }
        }

        Component {
            id: signalSpyComponent
            SignalSpy {}
        }
    }
}
