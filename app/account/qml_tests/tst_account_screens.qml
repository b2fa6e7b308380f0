import QtQuick
import QtQuick.Controls
import QtTest
import Kandro.Account
import Kandro.Testing

Item {
    id: host
    width: 800
    height: 700

    Component {
        id: fieldComponent
        Item {
            property string secret: "s3cret"
            property alias first: first
            property alias second: second
            width: 400
            height: 100
            RevealableSecureField {
                id: first
                width: 300
                title: "Password"
                text: parent.secret
                onEdited: t => parent.secret = t
            }
            RevealableSecureField {
                id: second
                y: 50
                width: 300
                title: "Other"
            }
        }
    }

    Component {
        id: chatComponent
        FakeChatSurface {}
    }
    Component {
        id: termsComponent
        FakeTermsSurface {}
    }
    Component {
        id: connectViewComponent
        ConnectView {
            width: host.width
            height: host.height
        }
    }
    Component {
        id: gateComponent
        Item {
            id: gateHost
            property alias gate: gate
            property int signOuts: 0
            anchors.fill: parent
            TermsGateView {
                id: gate
                appVM: gateHost.appVM
                onSignOutRequested: gateHost.signOuts += 1
            }
            required property TermsSurface appVM
        }
    }
    Component {
        id: emailSheetComponent
        EmailChangeConfirmView {
            vm: EmailChangeConfirmViewModel {}
        }
    }
    Component {
        id: alertsComponent
        ConnectionAlerts {
            anchors.fill: parent
        }
    }

    TestCase {
        name: "AccountScreens"
        when: windowShown

        function init() {
            TestSettings.clear();
        }

        function find(root, name) {
            const item = findChild(root, name);
            verify(item !== null, "no item named " + name);
            return item;
        }

        function test_secureFieldRevealsAndKeepsText() {
            const f = createTemporaryObject(fieldComponent, host);
            const input = find(f.first, "secureField.input");
            compare(input.echoMode, TextInput.Password);
            compare(f.first.symbolName, "eye");
            mouseClick(find(f.first, "secureField.eye"));
            compare(input.echoMode, TextInput.Normal);
            compare(f.first.symbolName, "eye.slash");
            compare(input.text, "s3cret");
            input.forceActiveFocus();
            input.selectAll();
            keyClick("x");
            compare(f.secret, "x");
            mouseClick(find(f.first, "secureField.eye"));
            compare(input.echoMode, TextInput.Password);
            compare(f.secret, "x");
            // Fields reveal independently.
            compare(find(f.second, "secureField.input").echoMode, TextInput.Password);
        }

        function test_firstLookOfThePanel() {
            const vm = createTemporaryObject(chatComponent, host);
            const view = createTemporaryObject(connectViewComponent, host, { vm: vm });
            verify(find(view, "connect.createAccount").visible);
            verify(!find(view, "connect.logout").visible);
            verify(find(view, "connect.invitation").visible);
            const button = find(view, "connect.connect");
            compare(button.text, "Connect");
            verify(!button.enabled);
            compare(view.title, "Connect");
        }

        // The Connect button and Return in the password field sign in alike.
        function test_signInShowsErrorAndLocksWhileConnecting_data() {
            return [{ tag: "button" }, { tag: "return in the password field" }];
        }

        function test_signInShowsErrorAndLocksWhileConnecting(data) {
            const vm = createTemporaryObject(chatComponent, host);
            vm.registerUser("alice", "right");
            const view = createTemporaryObject(connectViewComponent, host, { vm: vm });
            const user = find(view, "connect.username");
            user.forceActiveFocus();
            keyClick("B");
            keyClick("o");
            keyClick("-");
            keyClick("b");
            compare(vm.selfId, "bob");
            vm.selfId = "Alice Smith-2";
            compare(vm.selfId, "alicesmith2");
            compare(user.text, "alicesmith2");
            vm.selfId = "alice";
            const pw = find(find(view, "connect.password"), "secureField.input");
            pw.forceActiveFocus();
            keyClick("w");
            compare(pw.text, "w");
            // The password is the field's alone: the view model has no such property.
            compare(vm.password, undefined);
            const button = find(view, "connect.connect");
            verify(button.enabled);
            if (data.tag === "button") {
                mouseClick(button);
                verify(vm.isConnecting);
                verify(!button.enabled);
                verify(!pw.enabled);
            } else {
                // The key's own event turns may already finish the attempt.
                keyClick(Qt.Key_Return);
            }
            compare(pw.text, "", "the field is emptied after the attempt");
            tryCompare(vm, "isConnecting", false);
            const error = find(view, "connect.error");
            verify(error.visible);
            compare(error.text, "\u26A0 connect failed: invalid credentials");
            verify(!find(view, "connect.invitation").visible);
            compare(TestSettings.value("kandro_auto_connect"), true);
        }

        // The start-up sign-in comes shortly after the window shows; a person
        // (or a password manager) may be typing the password by then. It never
        // takes a password that is still being typed, and takes one the field
        // holds once the keyboard has left it.
        function test_startUpSignInLeavesAPasswordBeingTyped() {
            const vm = createTemporaryObject(chatComponent, host);
            vm.registerUser("alice", "right");
            const view = createTemporaryObject(connectViewComponent, host, { vm: vm });
            vm.selfId = "alice";
            const pw = find(find(view, "connect.password"), "secureField.input");
            pw.forceActiveFocus();
            keyClick("r");
            keyClick("i");
            vm.typedSignInRequested();
            compare(vm.connectCalls, 0, "half a password was sent");
            compare(pw.text, "ri", "the field was emptied while typing");
            keyClick("g");
            keyClick("h");
            keyClick("t");
            keyClick(Qt.Key_Return);
            compare(vm.connectCalls, 1);
            tryCompare(vm, "isConnecting", false);
            verify(vm.connected, "the whole password signs in");

            const other = createTemporaryObject(chatComponent, host);
            other.registerUser("alice", "right");
            const later = createTemporaryObject(connectViewComponent, host, { vm: other });
            other.selfId = "alice";
            const field = find(find(later, "connect.password"), "secureField.input");
            field.forceActiveFocus();
            keyClick("r");
            keyClick("i");
            keyClick("g");
            keyClick("h");
            keyClick("t");
            find(later, "connect.username").forceActiveFocus();
            other.typedSignInRequested();
            compare(other.connectCalls, 1, "a password left in the field signs in at start");
            tryCompare(other, "isConnecting", false);
            verify(other.connected);
        }

        function test_advancedSettingsRewriteTheAddress() {
            const vm = createTemporaryObject(chatComponent, host);
            vm.loadSavedConnection();
            const view = createTemporaryObject(connectViewComponent, host, { vm: vm });
            const addr = find(view, "connect.addr");
            verify(!addr.visible);
            mouseClick(find(view, "connect.advanced"));
            verify(addr.visible);
            addr.forceActiveFocus();
            addr.selectAll();
            keyClick("m");
            keyClick("y");
            compare(vm.address.addr, "my");
            mouseClick(find(view, "connect.transport.grpc"));
            compare(vm.address.transport, "grpc");
            compare(vm.address.addr, "my:9443");
            compare(addr.text, "my:9443");
            verify(find(view, "connect.saveSettings").checked);
        }

        // The open section stays inside the panel's frame, above the main
        // button, at the app's narrowest and at a common width.
        function test_advancedSectionFitsItsColumn_data() {
            return [{ tag: "narrow", width: 360 }, { tag: "wide", width: 800 }];
        }

        function test_advancedSectionFitsItsColumn(data) {
            const vm = createTemporaryObject(chatComponent, host);
            const view = createTemporaryObject(connectViewComponent, host, { vm: vm });
            view.width = data.width;
            mouseClick(find(view, "connect.advanced"));
            const frame = find(view, "connect.panelFrame");
            const button = find(view, "connect.connect");
            waitForRendering(view);
            const inFrame = item => item.mapToItem(frame, 0, 0);
            for (const name of ["connect.addr", "connect.skipTls", "connect.transport", "connect.saveSettings"]) {
                const item = find(view, name);
                const at = inFrame(item);
                verify(at.x >= 0 && at.x + item.width <= frame.width + 0.5,
                       name + " inside the frame: x " + at.x + " width " + item.width + " of " + frame.width);
                verify(at.y + item.height <= inFrame(button).y,
                       name + " above the main button");
            }
            const end = inFrame(button).y + button.height;
            verify(end <= frame.height, "the main button inside the frame");
        }

        function test_connectedPanelAndLogoutConfirmation() {
            const vm = createTemporaryObject(chatComponent, host);
            vm.registerUser("bob", "pw");
            vm.selfId = "bob";
            vm.connectWithPassword("pw");
            tryCompare(vm, "connected", true);
            const view = createTemporaryObject(connectViewComponent, host, { vm: vm });
            compare(find(view, "connect.connect").text, "Disconnect");
            verify(find(view, "connect.changePassword").visible);
            verify(!find(view, "connect.forgotPassword").visible);
            verify(!find(view, "connect.createAccount").visible);
            // The icon buttons say what they do, on hover and to a screen
            // reader alike.
            const named = [["connect.changePassword", "Regenerate Password"],
                           ["connect.changeEmail", "Change Email"], ["connect.logout", "Logout"]];
            for (const [name, label] of named) {
                const button = find(view, name);
                compare(button.Accessible.name, label, name);
                compare(button.ToolTip.text, label, name);
            }
            const first = "Chats, contacts, and downloaded files will be permanently deleted from this device.";
            mouseClick(find(view, "connect.logout"));
            const dialog = find(view, "connect.logoutConfirm");
            tryCompare(dialog, "opened", true);
            compare(dialog.title, "Log out and delete all local data?");
            compare(find(view, "connect.logoutMessage").text, first);
            mouseClick(find(view, "connect.logoutCancel"));
            tryCompare(dialog, "visible", false);
            compare(vm.logoutCalls, 0);
            // Keys that became ready after the panel was built are warned of
            // the next time the confirmation comes up.
            vm.reportE2eeState("ready");
            mouseClick(find(view, "connect.logout"));
            tryCompare(dialog, "opened", true);
            compare(find(view, "connect.logoutMessage").text, first + "\n\n" +
                    "If this is the only device where Kandro works, the encrypted messages kept for you can no longer be read after you sign in again, and the people you talk to are told that your encryption keys changed.");
            mouseClick(find(view, "connect.logoutConfirmButton"));
            compare(vm.logoutCalls, 1);
            tryCompare(find(view, "connect.createAccount"), "visible", true);
        }

        function test_termsGateOnlyClosesOnAcceptOrSignOut() {
            const app = createTemporaryObject(termsComponent, host);
            app.answerAutomatically = false;
            const h = createTemporaryObject(gateComponent, host, { appVM: app });
            verify(!h.gate.visible);
            app.termsPending = true;
            tryCompare(h.gate, "opened", true);
            compare(find(h.gate.contentItem, "terms.prompt").text,
                    "To continue using Kandro, accept the Terms of Use.");
            keyClick(Qt.Key_Escape);
            mouseClick(host, 2, 2);
            verify(h.gate.visible);
            const accept = find(h.gate.contentItem, "terms.accept");
            mouseClick(accept);
            verify(!accept.enabled);
            verify(!find(h.gate.contentItem, "terms.signOut").enabled);
            app.answer(false);
            const failed = find(h.gate.contentItem, "terms.failed");
            verify(failed.visible);
            compare(failed.text, "Could not reach the server. Try again.");
            verify(h.gate.visible);
            mouseClick(accept);
            app.answer(true);
            tryCompare(h.gate, "visible", false);
            compare(h.signOuts, 0);
            // Sign Out closes the gate before asking for the sign-out.
            app.termsPending = true;
            tryCompare(h.gate, "opened", true);
            mouseClick(find(h.gate.contentItem, "terms.signOut"));
            compare(app.termsPending, false);
            compare(h.signOuts, 1);
        }

        // From the keyboard alone: the gate opens with Accept holding the
        // keyboard, so Space accepts; an accept that failed gives the
        // keyboard back to Accept for another try.
        function test_termsGateAcceptedWithTheKeyboard() {
            const app = createTemporaryObject(termsComponent, host);
            app.answerAutomatically = false;
            const h = createTemporaryObject(gateComponent, host, { appVM: app });
            app.termsPending = true;
            tryCompare(h.gate, "opened", true);
            const accept = find(h.gate.contentItem, "terms.accept");
            tryCompare(accept, "activeFocus", true);
            keyClick(Qt.Key_Space);
            verify(!accept.enabled);
            app.answer(false);
            verify(find(h.gate.contentItem, "terms.failed").visible);
            tryCompare(accept, "activeFocus", true);
            keyClick(Qt.Key_Space);
            app.answer(true);
            tryCompare(h.gate, "visible", false);
            verify(!app.termsPending);
            compare(h.signOuts, 0);
        }

        function test_closedEmailSheetAnimatesNothing() {
            const sheet = createTemporaryObject(emailSheetComponent, host);
            // Closed, the sheet waits in its first phase.
            verify(sheet.redeeming);
            verify(!sheet.visible);
            const spinner = find(sheet.contentItem, "emailConfirm.spinner");
            compare(spinner.running, false);
            compare(TestAnimations.runningUnder(spinner), 0);
            // Open, it shows the confirmation running.
            sheet.shown = true;
            verify(sheet.visible);
            compare(spinner.running, true);
            verify(TestAnimations.runningUnder(spinner) > 0);
            sheet.shown = false;
            tryCompare(sheet, "visible", false);
            compare(TestAnimations.runningUnder(spinner), 0);
        }

        function test_connectionAlertTexts() {
            const vm = createTemporaryObject(chatComponent, host);
            vm.selfId = "carol";
            TestSettings.setValue("ech.config.carol", "cfg");
            const alerts = createTemporaryObject(alertsComponent, host, { chatVM: vm });
            vm.alerts.echCertificateAlert = true;
            tryCompare(alerts.echAlert, "opened", true);
            compare(alerts.echAlert.title, "Connection not completed");
            compare(alerts.echAlert.message, "The server's certificate could not be confirmed on this network.");
            compare(find(alerts.echAlert.footer, "alert.tryAgain").text, "Try again");
            compare(find(alerts.echAlert.footer, "alert.standardMode").text, "Connect in standard mode");
            mouseClick(find(alerts.echAlert.footer, "alert.cancel"));
            tryCompare(vm.alerts, "echCertificateAlert", false);
            compare(TestSettings.value("ech.config.carol"), "cfg");
            compare(vm.resumeCalls, 0);

            vm.alerts.echCertificateAlert = true;
            tryCompare(alerts.echAlert, "opened", true);
            mouseClick(find(alerts.echAlert.footer, "alert.standardMode"));
            compare(TestSettings.value("ech.config.carol"), "");
            compare(vm.resumeCalls, 1);

            vm.alerts.sessionEndedAlert = true;
            tryCompare(alerts.sessionEndedAlert, "opened", true);
            compare(alerts.sessionEndedAlert.title, "Session ended");
            compare(alerts.sessionEndedAlert.message, "You were signed out on this device: from another device, after a password change or by an administrator. Sign in again to continue.");
            mouseClick(find(alerts.sessionEndedAlert.footer, "alert.sessionEndedOk"));
            tryCompare(vm.alerts, "sessionEndedAlert", false);
        }
    }
}
