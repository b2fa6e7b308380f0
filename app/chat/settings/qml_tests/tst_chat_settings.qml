import QtQuick
import QtQuick.Controls
import QtTest
import Kandro.ChatSettings
import Kandro.Testing

// The settings sheet of a one-to-one chat at the keyboard: its rows are
// stops of Tab with Up and Down between them, across the boxes of the
// sheet; Return or Space does what a click on the focused row or tile does;
// every stop is read by a name in words.
Item {
    id: host
    width: 560
    height: 900

    Component {
        id: sheetComponent
        ChatSettingsView {
            anchors.fill: parent
            appViewModel: TestChats.appViewModel
            reportSurface: TestChats.surface
        }
    }

    TestCase {
        name: "ChatSettingsKeyboard"
        when: windowShown

        function init() {
            TestChats.clear();
        }

        function focused() {
            return host.Window.activeFocusItem;
        }

        // The name a screen reader reads: the one the item gives, else, for
        // a control, its text (Qt names controls by their text once a
        // screen reader is on).
        function spokenName(item) {
            return item.Accessible.name || item.text || "";
        }

        function find(root, name) {
            tryVerify(() => findChild(root, name) !== null, 5000, "no item named " + name);
            return findChild(root, name);
        }

        // The sheet of a chat with Bob: one picture, one file, no GIF and no
        // voice message, and two groups in common.
        function launch() {
            const bob = TestChats.addChat("bob", "Bob", "direct");
            TestChats.addItem(bob, "photo");
            TestChats.addItem(bob, "file");
            TestChats.addChat("g-team", "Team", "group");
            TestChats.addChat("g-trip", "Ski Trip", "group");
            TestChats.setCommonGroups("bob", ["g-team", "g-trip"]);
            const sheet = createTemporaryObject(sheetComponent, host, { chatId: bob });
            tryCompare(find(sheet, "shared.media"), "enabled", true);
            tryCompare(find(sheet, "shared.groups"), "enabled", true);
            tryVerify(() => find(sheet, "report.row").visible);
            waitForRendering(sheet);
            return sheet;
        }

        // From the last tile Tab goes to the first row that can be opened;
        // Down and Up go between the rows that can, from the shared items
        // to the groups in common and on to the wallpaper, and stop at the
        // buttons under them.
        function test_rowsAreReachedByTabAndArrows() {
            const sheet = launch();
            const row = name => find(sheet, name);
            verify(!row("shared.gifs").enabled && !row("shared.recordings").enabled);
            row("chatSettings.editContact").forceActiveFocus(Qt.TabFocusReason);
            keyClick(Qt.Key_Tab);
            compare(focused(), row("shared.media"), "Tab from the tiles to the first row");
            verify(findChild(row("shared.media"), "listRow.focusFrame").visible);
            const down = ["shared.files", "shared.groups", "chatSettings.wallpaper"];
            for (const name of down) {
                keyClick(Qt.Key_Down);
                compare(focused(), row(name), "Down to " + name);
            }
            keyClick(Qt.Key_Down);
            compare(focused(), row("chatSettings.wallpaper"), "Down left the rows for " + focused());
            for (const name of ["shared.groups", "shared.files", "shared.media"]) {
                keyClick(Qt.Key_Up);
                compare(focused(), row(name), "Up to " + name);
            }
            keyClick(Qt.Key_Up);
            compare(focused(), row("shared.media"), "Up left the rows for " + focused());
            keyClick(Qt.Key_Tab);
            compare(focused(), row("shared.files"), "each row is a stop of Tab");
        }

        // What Return or Space on the focused row or tile does is what a
        // click does: a row opens its page, the mute tile switches muting,
        // the report row opens the report sheet.
        function test_returnAndSpaceActOnTheFocusedRow_data() {
            return [
                { tag: "files", name: "shared.files", key: Qt.Key_Return, page: "shared.list.files" },
                { tag: "groups in common", name: "shared.groups", key: Qt.Key_Space, page: "shared.groupsList" },
                { tag: "wallpaper", name: "chatSettings.wallpaper", key: Qt.Key_Return, page: "wallpaper.picker" },
                { tag: "mute", name: "chatSettings.mute", key: Qt.Key_Space, muted: true },
                { tag: "report", name: "report.row", key: Qt.Key_Return, sheet: true }
            ];
        }
        function test_returnAndSpaceActOnTheFocusedRow(data) {
            const sheet = launch();
            const target = find(sheet, data.name);
            verify(!sheet.model.isMuted);
            target.forceActiveFocus(Qt.TabFocusReason);
            keyClick(data.key);
            if (data.page) {
                tryCompare(sheet.stack, "depth", 2);
                compare(sheet.stack.currentItem.objectName, data.page);
            } else {
                compare(sheet.stack.depth, 1);
            }
            compare(sheet.model.isMuted, data.muted === true);
            if (data.sheet) {
                tryVerify(() => target.sheet !== null && target.sheet.opened);
                target.sheet.close();
            }
        }

        // Tab from the sheet's close button reaches every stop of the sheet
        // once, each read by a screen reader in words: never nameless, never
        // its object name.
        function test_everyStopIsNamedInWords() {
            const sheet = launch();
            const close = find(sheet, "chatSettings.close");
            close.forceActiveFocus(Qt.TabFocusReason);
            const seen = [];
            for (let item = close; seen.indexOf(item) < 0; item = focused()) {
                verify(item !== null);
                seen.push(item);
                const name = spokenName(item);
                verify(name.trim() !== "", "a stop without a name: " + item);
                verify(name !== item.objectName && !/^[A-Za-z]+(\.[A-Za-z0-9]+)+$/.test(name),
                       "read as an identifier: " + name);
                keyClick(Qt.Key_Tab);
            }
            const names = seen.map(i => i.objectName);
            for (const name of ["shared.media", "shared.files", "shared.groups", "chatSettings.wallpaper",
                                "chatSettings.mute", "chatSettings.deleteChat", "report.row"])
                verify(names.indexOf(name) >= 0, name + " is not a stop of Tab: " + names);
        }
    }
}
