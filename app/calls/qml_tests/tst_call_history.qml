import QtQuick
import QtQuick.Controls
import QtTest
import Kandro.Calls
import Kandro.Testing

Item {
    id: host
    width: 420
    height: 640

    QtObject {
        id: chat
        property bool connected: true
    }

    Component {
        id: historyComponent
        CallHistoryView {
            anchors.fill: parent
            appViewModel: TestCalls.appViewModel
            connected: chat.connected
            callVM: TestCalls.vm
        }
    }

    SignalSpy {
        id: seen
        signalName: "callsSeen"
    }

    TestCase {
        name: "CallHistory"
        when: windowShown

        function init() {
            TestCalls.clear();
            chat.connected = true;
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

        function show() {
            const view = createTemporaryObject(historyComponent, host);
            verify(view);
            return view;
        }

        // A click on a button once its row has laid it out.
        function press(item) {
            tryVerify(() => item.visible && item.width > 0);
            waitForRendering(item);
            mouseClick(item);
        }

        function row(view, id) {
            return find(view, "calls.row." + id);
        }

        function test_emptyHistory() {
            const view = show();
            verify(find(view, "calls.empty").visible);
            compare(find(view, "calls.clear").visible, false);
            // A search over an empty store still shows the empty row.
            view.history.searchText = "x";
            verify(find(view, "calls.empty").visible);
            compare(find(view, "calls.noResults").visible, false);
        }

        function test_allStatusesShowTheirRows() {
            TestCalls.addContact("harbor7", "Blue", "Harbour");
            TestCalls.addEntry("harbor7", "video", true, 1, 3725, "completed");
            TestCalls.addEntry("ann", "audio", false, 2, 0, "missed");
            TestCalls.addEntry("bob", "audio", false, 3, 0, "declined");
            TestCalls.addEntry("carl", "video", true, 4, 0, "cancelled");
            TestCalls.addEntry("dora", "audio", true, 5, 0, "noAnswer");
            const view = show();
            const list = find(view, "calls.list");
            tryCompare(list, "count", 5);
            const names = [], details = [];
            for (let i = 0; i < list.count; ++i) {
                list.currentIndex = i;
                names.push(findChild(list.currentItem, "row.name").text);
                details.push(findChild(list.currentItem, "row.detail").text);
            }
            compare(names, ["Blue Harbour", "ann", "bob", "carl", "dora"]);
            compare(details, ["62:05", "Missed", "Declined", "Cancelled", "No answer"]);
            list.currentIndex = -1;
            shot("history-statuses");
        }

        // The search field and the Delete button are read by their words;
        // Tab goes from the search to the list's first row, Down to the next.
        function test_readByNameAndWalkedByKeyboard() {
            TestCalls.addEntry("ann", "audio", true, 1, 61, "completed");
            TestCalls.addEntry("bob", "audio", false, 2, 0, "missed");
            const view = show();
            const list = find(view, "calls.list");
            tryCompare(list, "count", 2);
            const search = find(view, "calls.search");
            compare(search.Accessible.name, "Search");
            compare(find(view, "calls.clear").Accessible.name, "Delete");
            const focused = () => host.Window.activeFocusItem;
            search.forceActiveFocus(Qt.TabFocusReason);
            keyClick(Qt.Key_Tab);
            const first = focused();
            verify(first && first.objectName.startsWith("calls.row."), first && first.objectName);
            verify(findChild(first, "listRow.focusFrame").visible);
            keyClick(Qt.Key_Down);
            verify(focused() !== first && focused().objectName.startsWith("calls.row."),
                   focused().objectName);
        }

        function test_searchFindsNameAndIdIgnoringCase() {
            TestCalls.addContact("harbor7", "Blue", "Harbour");
            TestCalls.addEntry("harbor7", "audio", true, 1, 61, "completed");
            TestCalls.addEntry("ann", "audio", true, 2, 61, "completed");
            const view = show();
            const list = find(view, "calls.list");
            for (const text of ["harbour", "BLU", "r7"]) {
                view.history.searchText = text;
                tryCompare(list, "count", 1, 2000, text);
            }
            view.history.searchText = "sea";
            verify(find(view, "calls.noResults").visible);
            compare(find(view, "calls.noResults.text").text, "No calls matching \"sea\"");
            compare(find(view, "calls.clear").visible, false);
            shot("history-no-results");
        }

        function test_deleteSelectedKeepsWhatTheSearchHides() {
            const a = TestCalls.addEntry("anna", "audio", true, 1, 5, "completed");
            const b = TestCalls.addEntry("anders", "audio", true, 2, 5, "completed");
            const c = TestCalls.addEntry("carl", "audio", true, 3, 5, "completed");
            const view = show();
            mousePress(row(view, a));
            wait(900);
            mouseRelease(row(view, a));
            verify(view.history.isSelecting);
            compare(find(view, "calls.title").title, "1 selected");
            // A further long press changes nothing.
            view.history.longPress(b);
            compare(view.history.selectedCount, 1);
            mouseClick(row(view, b));
            mouseClick(row(view, c));
            view.history.searchText = "an";
            tryCompare(find(view, "calls.list"), "count", 2);
            compare(find(view, "calls.title").title, "3 selected");
            press(find(view, "calls.deleteSelected"));
            compare(TestCalls.storedPeers(), ["carl"]);
            compare(view.history.isSelecting, false);
        }

        function test_emptySelectionDisablesDelete() {
            const a = TestCalls.addEntry("anna", "audio", true, 1, 5, "completed");
            const view = show();
            view.history.longPress(a);
            mouseClick(row(view, a));
            verify(view.history.isSelecting);
            compare(find(view, "calls.title").title, "0 selected");
            compare(find(view, "calls.deleteSelected").enabled, false);
            press(find(view, "calls.cancelSelection"));
            compare(view.history.isSelecting, false);
        }

        function test_clearAllAndDeleteFoundAskFirst() {
            TestCalls.addEntry("anna", "audio", true, 1, 5, "completed");
            TestCalls.addEntry("anders", "audio", true, 2, 5, "missed");
            TestCalls.addEntry("carl", "audio", true, 3, 5, "completed");
            const view = show();
            const dialog = find(view, "calls.confirm");
            mouseClick(find(view, "calls.clear"));
            tryCompare(dialog, "opened", true);
            compare(dialog.title, "Clear all call history? This cannot be undone.");
            mouseClick(find(dialog.footer, "calls.confirmCancel"));
            tryCompare(dialog, "visible", false);
            compare(TestCalls.storedPeers().length, 3);

            view.history.searchText = "an";
            mouseClick(find(view, "calls.clear"));
            tryCompare(dialog, "opened", true);
            compare(dialog.title, "Delete 2 call(s)? This cannot be undone.");
            mouseClick(find(dialog.footer, "calls.deleteFound"));
            tryCompare(dialog, "visible", false);
            compare(TestCalls.storedPeers(), ["carl"]);
            compare(view.history.searchText, "");
            compare(find(view, "calls.list").count, 1);

            mouseClick(find(view, "calls.clear"));
            tryCompare(dialog, "opened", true);
            mouseClick(find(dialog.footer, "calls.clearAll"));
            compare(TestCalls.storedPeers(), []);
            verify(find(view, "calls.empty").visible);
        }

        function test_everyShowingMarksCallsSeen() {
            TestCalls.addEntry("anna", "audio", false, 1, 0, "missed");
            TestCalls.addEntry("carl", "audio", false, 2, 0, "missed");
            compare(TestCalls.unseenCount(), 2);
            const view = show();
            seen.target = view;
            compare(TestCalls.unseenCount(), 0);
            TestCalls.addEntry("dora", "audio", false, 0, 0, "missed");
            compare(TestCalls.unseenCount(), 1);
            seen.clear();
            view.visible = false;
            view.visible = true;
            compare(TestCalls.unseenCount(), 0);
            compare(seen.count, 1);
        }

        function test_callBackOnlyWhenConnectedAndFree() {
            const a = TestCalls.addEntry("anna", "video", true, 1, 5, "completed");
            const c = TestCalls.addEntry("carl", "audio", true, 2, 5, "completed");
            const view = show();
            const starts = () => TestCalls.requests().filter(r => r.startsWith("start"));

            chat.connected = false;
            mouseClick(row(view, a));
            compare(starts(), []);

            chat.connected = true;
            mouseClick(row(view, a));
            compare(starts(), ["start anna " + TestCalls.chatId("anna") + " video"]);
            // A call being placed: a tap does nothing.
            mouseClick(row(view, c));
            compare(starts().length, 1);
            compare(TestCalls.chatId("carl"), "");

            // Ringing in: the tap only makes sure the chat exists.
            TestCalls.vm.cancelOutgoing();
            TestCalls.ring("c7", "bob", "room7", "audio");
            mouseClick(row(view, c));
            compare(starts().length, 1);
            verify(TestCalls.chatId("carl") !== "");

            // Ended: calling back works again.
            TestCalls.setEnded("ended");
            mouseClick(row(view, c));
            compare(starts().length, 2);
        }
    }
}
