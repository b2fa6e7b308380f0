import QtQuick
import QtQuick.Controls
import QtTest
import Kandro.Calls
import Kandro.Testing

Item {
    id: host
    width: 520
    height: 600

    Component {
        id: incomingComponent
        IncomingCallOverlay {
            anchors.fill: parent
            callVM: TestCalls.vm
        }
    }
    Component {
        id: windowComponent
        CallWindowContent {
            anchors.fill: parent
            callVM: TestCalls.vm
            e2eeState: "ready"
        }
    }
    Component {
        id: endedComponent
        CallEndedOverlay {
            anchors.fill: parent
            callVM: TestCalls.vm
        }
    }

    SignalSpy {
        id: closing
        signalName: "closeRequested"
    }
    SignalSpy {
        id: dismissing
        signalName: "dismissed"
    }

    TestCase {
        name: "CallScreens"
        when: windowShown

        function init() {
            TestCalls.clear();
            host.width = 520;
            host.height = 600;
            closing.clear();
            dismissing.clear();
        }

        function find(root, name) {
            tryVerify(() => findChild(root, name) !== null, 5000, "no item named " + name);
            return findChild(root, name);
        }

        function shot(name) {
            if (TestCalls.shots.length === 0)
                return;
            wait(50);
            grabImage(host.Window.contentItem).save(TestCalls.shots + "/" + name + ".png");
        }

        function callWindow() {
            const content = createTemporaryObject(windowComponent, host);
            verify(content);
            closing.target = content;
            dismissing.target = content;
            return content;
        }

        function test_incomingShowsTheCallerAndAnswers() {
            TestCalls.addContact("harbor7", "Blue", "Harbour");
            TestCalls.ring("c1", "harbor7", "room1", "video");
            const overlay = createTemporaryObject(incomingComponent, host);
            compare(find(overlay, "call.incoming.name").text, "Blue Harbour");
            compare(find(overlay, "call.incoming.kind").text, "Video call");
            compare(find(overlay, "call.incoming.callId").text, "Call ID: c1");
            compare(find(overlay, "call.incoming.room").text, "Room: room1");
            const banner = find(overlay, "call.incoming.clearBanner");
            compare(banner.visible, false);
            // Another call's id shows no banner; this call's does.
            TestCalls.markIncomingClear("c0");
            compare(banner.visible, false);
            TestCalls.markIncomingClear("c1");
            verify(banner.visible);
            shot("incoming-video-clear");
            mouseClick(find(overlay, "call.incoming.accept"));
            verify(TestCalls.stateText().startsWith("active"), TestCalls.stateText());
        }

        function test_incomingDeclines() {
            TestCalls.ring("c2", "ann", "", "audio");
            const overlay = createTemporaryObject(incomingComponent, host);
            compare(find(overlay, "call.incoming.name").text, "ann");
            compare(find(overlay, "call.incoming.kind").text, "Voice call");
            compare(find(overlay, "call.incoming.room").visible, false);
            mouseClick(find(overlay, "call.incoming.decline"));
            compare(TestCalls.stateText(), "idle");
            verify(TestCalls.requests().indexOf("cancel c2  declined_by_callee") >= 0,
                   TestCalls.requests().join("|"));
        }

        function test_outgoingAsksConsentBeforeAnUnencryptedCall() {
            TestCalls.place("bob", "room2", "audio");
            const content = callWindow();
            const overlay = find(content, "call.outgoing.overlay");
            compare(find(overlay, "call.outgoing.title").text, "Calling\u2026");
            compare(find(overlay, "call.outgoing.kind").text, "Voice call");
            compare(find(overlay, "call.outgoing.room").text, "Room: room2");
            const consent = find(overlay, "call.outgoing.consent");
            compare(consent.visible, false);

            TestCalls.askConsent("keys_gone");
            tryCompare(consent, "opened", true);
            compare(consent.title, "Call without encryption");
            compare(find(consent.contentItem, "call.outgoing.consentText").text,
                    "The contact's encryption keys are no longer valid");
            shot("outgoing-consent");
            mouseClick(find(consent.footer, "call.outgoing.callAnyway"));
            tryCompare(consent, "visible", false);
            verify(TestCalls.requests().indexOf("confirm room2") >= 0);
            verify(TestCalls.stateText().startsWith("outgoing"));

            TestCalls.askConsent("server");
            tryCompare(consent, "opened", true);
            compare(find(consent.contentItem, "call.outgoing.consentText").text,
                    "The server does not support encrypted calls yet");
            mouseClick(find(consent.footer, "call.outgoing.consentCancel"));
            compare(TestCalls.stateText(), "idle");
            compare(dismissing.count, 1);
            tryCompare(consent, "visible", false);
        }

        function test_connectingCancelHangsUp() {
            // Nothing in the call model reaches this state: it is set here.
            TestCalls.setConnecting("c3", "bob");
            const content = callWindow();
            const overlay = find(content, "call.connecting.overlay");
            compare(find(overlay, "call.connecting.title").text, "Connecting\u2026");
            compare(find(overlay, "call.connecting.name").text, "bob");
            shot("connecting");
            mouseClick(find(overlay, "call.connecting.cancel"));
            verify(TestCalls.requests().some(r => r.startsWith("hangUp")));
            compare(dismissing.count, 1);
            compare(closing.count, 1);
        }

        function test_endedOverlayTitleFollowsTheReason() {
            const rows = [["answered_elsewhere", "Answered on another device"],
                          ["declined_elsewhere", "Declined on another device"],
                          ["Busy", "Call ended"],
                          ["No media received \u2014 check your connection", "Call ended"]];
            const overlay = createTemporaryObject(endedComponent, host);
            for (const [reason, title] of rows) {
                TestCalls.setEnded(reason);
                compare(find(overlay, "call.ended.title").text, title, reason);
            }
            shot("ended");
        }

        function test_activeVoiceCallWithSecurityLineAndClearBanner() {
            TestCalls.addContact("harbor7", "Blue", "");
            TestCalls.answerSecurity("clear");
            TestCalls.setActive("c4", "harbor7", false);
            const content = callWindow();
            const view = find(content, "call.active.view.voice");
            compare(find(view, "call.active.name").text, "Blue");
            compare(find(view, "call.active.status.voice").text, "Voice call in progress");
            compare(find(view, "call.active.timer").text, "00:00");
            const banner = find(view, "call.active.clearBanner");
            compare(banner.visible, false, "no banner in the call's first second");
            TestCalls.advance(1);
            compare(find(view, "call.active.timer").text, "00:01");
            verify(banner.visible);
            const lock = find(view, "call.active.security.clear");
            verify(lock.visible);
            compare(lock.name, "lock.open.fill");
            compare(lock.Accessible.name,
                    "This call is not end-to-end encrypted: Blue does not use encryption yet.");
            // Its id is for the acceptance harness alone, never read aloud.
            compare(lock.Accessible.description, "");
            shot("active-clear-banner");

            // The tap target reaches 8 points past the icon.
            mouseClick(lock, -6, lock.height / 2);
            const alert = find(view, "call.active.securityAlert");
            tryCompare(alert, "opened", true);
            compare(alert.title, "Encryption");
            compare(find(alert.contentItem, "call.active.securityText").text,
                    "This call is not end-to-end encrypted: Blue does not use encryption yet.");
            shot("active-security-alert");
            alert.close();
            tryCompare(alert, "visible", false);

            mouseClick(find(view, "call.active.clearBanner.continue"));
            compare(banner.visible, false);
            TestCalls.advance(3);
            compare(banner.visible, false);
            compare(find(view, "call.active.timer").text, "00:04");
        }

        // A call window starts with no width and then gets its size: the
        // alerts lay themselves out again without a binding loop.
        function test_alertsSettleWhileTheWindowIsLaidOut_data() {
            return [
                { tag: "security", alert: "call.active.securityAlert" },
                { tag: "consent", alert: "call.outgoing.consent" }
            ];
        }
        function test_alertsSettleWhileTheWindowIsLaidOut(data) {
            failOnWarning(/Binding loop detected/);
            if (data.tag === "security")
                TestCalls.setActive("c9", "a-peer-with-a-long-name", true);
            else
                TestCalls.place("bob", "room9", "audio");
            host.width = 0;
            const content = callWindow();
            const alert = find(content, data.alert);
            host.width = 520;
            if (data.tag === "security")
                alert.open();
            else
                TestCalls.askConsent("keys_gone");
            tryCompare(alert, "opened", true);
            host.width = 300;
            verify(alert.header.height > 0);
            verify(alert.y >= 0 && alert.height < host.height);
        }

        function test_bannerEndHangsUpLikeTheControl() {
            TestCalls.answerSecurity("clear");
            TestCalls.setActive("c5", "bob", false);
            const content = callWindow();
            TestCalls.advance(1);
            mouseClick(find(content, "call.active.clearBanner.end"));
            compare(TestCalls.stateText(), "idle");
            verify(TestCalls.requests().some(r => r.startsWith("hangUp")));
            compare(closing.count, 1);
        }

        function test_controlsShowTheirChoices() {
            TestCalls.setActive("c6", "bob", false);
            const content = callWindow();
            const mute = find(content, "call.controls.mute");
            const speaker = find(content, "call.controls.speaker");
            const camera = find(content, "call.controls.camera");
            verify(camera.visible, "the camera control shows in a voice call too");
            compare(mute.symbol, "mic.fill");
            mouseClick(mute);
            compare(mute.symbol, "mic.slash.fill");
            verify(TestCalls.vm.isMicMuted);
            mouseClick(mute);
            compare(mute.symbol, "mic.fill");
            const symbols = [];
            for (let i = 0; i < 3; ++i) {
                mouseClick(speaker);
                symbols.push(speaker.symbol);
            }
            compare(symbols, ["speaker.wave.3.fill", "speaker.slash.fill", "speaker.fill"]);
            const before = camera.symbol;
            mouseClick(camera);
            verify(camera.symbol !== before);
            mouseClick(find(content, "call.controls.hangup"));
            compare(TestCalls.stateText(), "idle");
        }

        function test_compactWindowShrinksTheActiveCall() {
            host.width = 430;
            TestCalls.setActive("c7", "bob", false);
            const content = callWindow();
            verify(content.compact);
            compare(find(content, "call.active.avatar").size, 56);
            compare(find(content, "call.active.avatarName").visible, false);
            compare(find(content, "call.active.status.voice").visible, false);
            shot("active-voice-compact");
            host.width = 520;
            verify(!content.compact);
            compare(find(content, "call.active.avatar").size, 120);
            shot("active-voice");
        }

        function test_videoCallShowsTheSelfViewWhereTheModelPutsIt() {
            TestCalls.setActive("c8", "bob", true);
            const content = callWindow();
            const pip = find(content, "call.active.pip");
            verify(pip.visible);
            compare(pip.x + pip.width / 2, 442);
            compare(pip.y + pip.height / 2, 120);
            // No decoder without media: the voice layout stays under the self-view.
            verify(find(content, "call.active.voice").visible);
            mouseDrag(pip, pip.width / 2, pip.height / 2, -104, 60);
            tryVerify(() => pip.x + pip.width / 2 < 442);
            shot("active-video-pip");
        }

        function test_otherScreensAreScaledIntoTheWindow() {
            TestCalls.place("bob", "room9", "audio");
            const content = callWindow();
            const frame = find(content, "call.window.frame");
            const rows = [[315, 450, 0.75], [840, 1200, 1], [630, 300, 0.5]];
            for (const [w, h, scale] of rows) {
                host.width = w;
                host.height = h;
                compare(frame.scale, scale, w + "x" + h);
                compare(frame.width, 420);
            }
        }

        function test_escalationWithoutRoomEndsTheCall() {
            TestCalls.setActive("c9", "bob", false);
            const content = callWindow();
            TestCalls.escalationFailed("");
            compare(find(content, "call.ended.title").text, "Call ended");
            compare(closing.count, 0, "an ended call stays on screen");
            TestCalls.advance(2);
            compare(TestCalls.stateText(), "idle");
            compare(closing.count, 1);
        }

        function test_windowOpenedWithoutACallClosesAtOnce() {
            callWindow();
            compare(closing.count, 0, "the spy is attached after creation");
            TestCalls.ring("c10", "bob", "room10", "audio");
            compare(closing.count, 1);
        }
    }
}
