import QtQuick
import QtQuick.Window
import QtTest
import Kandro.Calls
import Kandro.Testing

Item {
    id: host
    width: 200
    height: 100

    Component {
        id: barComponent
        CallBar {
            callVM: TestCalls.vm
        }
    }

    SignalSpy {
        id: opening
        signalName: "openRequested"
    }

    TestCase {
        name: "CallBar"
        when: windowShown

        function init() {
            TestCalls.clear();
            opening.clear();
        }

        function find(root, name) {
            tryVerify(() => findChild(root, name) !== null, 5000, "no item named " + name);
            return findChild(root, name);
        }

        function makeBar() {
            const bar = createTemporaryObject(barComponent, host);
            verify(bar);
            opening.target = bar;
            return bar;
        }

        function shot(bar, name) {
            if (TestCalls.shots.length === 0)
                return;
            tryVerify(() => bar.visible);
            wait(50);
            const done = bar.contentItem.grabToImage(result => result.saveToFile(
                TestCalls.shots + "/" + name + ".png"));
            verify(done);
            wait(100);
        }

        function test_barFollowsTheCallAndHides() {
            const bar = makeBar();
            compare(bar.visible, false);
            verify((bar.flags & Qt.Tool) && (bar.flags & Qt.FramelessWindowHint)
                   && (bar.flags & Qt.WindowStaysOnTopHint));
            TestCalls.place("bob", "room1", "audio");
            tryCompare(bar, "visible", true);
            const text = find(bar.contentItem, "call.bar.text");
            compare(find(bar.contentItem, "call.bar.peer").text, "bob");
            compare(text.text, "Calling\u2026");
            TestCalls.setConnecting("c1", "bob");
            compare(text.text, "Connecting\u2026");
            TestCalls.setActive("c1", "bob", false);
            compare(text.text, "00:00");
            TestCalls.advance(3725);
            compare(text.text, "62:05");
            shot(bar, "floating-bar");
            TestCalls.setEnded("ended");
            tryCompare(bar, "visible", false);
        }

        function test_endCancelsAPlacedCallAndHangsUpARunningOne() {
            const bar = makeBar();
            TestCalls.place("bob", "room1", "audio");
            TestCalls.ack("c1");
            tryCompare(bar, "visible", true);
            mouseClick(find(bar.contentItem, "call.bar.hangup"));
            verify(TestCalls.requests().indexOf("cancel c1 room1 cancelled_by_caller") >= 0,
                   TestCalls.requests().join("|"));
            compare(TestCalls.stateText(), "idle");

            TestCalls.setActive("c2", "bob", true);
            tryCompare(bar, "visible", true);
            mouseClick(find(bar.contentItem, "call.bar.hangup"));
            verify(TestCalls.requests().some(r => r.startsWith("hangUp")));
        }

        function test_openButtonAndDoubleClickBringTheCallBack() {
            const bar = makeBar();
            TestCalls.setActive("c3", "bob", false);
            tryCompare(bar, "visible", true);
            const item = find(bar.contentItem, "call.bar.item");
            mouseClick(item);
            compare(opening.count, 0, "a single click does nothing");
            mouseDoubleClickSequence(item);
            compare(opening.count, 1);
            mouseClick(find(bar.contentItem, "call.bar.open"));
            compare(opening.count, 2);
        }
    }
}
