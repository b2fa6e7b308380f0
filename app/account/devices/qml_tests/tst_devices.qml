import QtQuick
import QtQuick.Controls
import QtTest
import Kandro.Devices
import Kandro.Testing

// The devices page at the keyboard, over an account signed in from two
// other devices: the rows of the other devices, their names, and the
// sign-out question each opens.
Item {
    id: host
    width: 480
    height: 720

    // The control before the page in the window's Tab order.
    Button {
        id: before
        objectName: "test.before"
        text: "Before"
    }
    Component {
        id: viewComponent
        DevicesView {
            y: 48
            width: host.width
            height: host.height - 48
        }
    }

    TestCase {
        name: "DevicesKeyboard"
        when: windowShown

        function focused() {
            return host.Window.activeFocusItem;
        }

        // The page once the list arrived, and the rows of the other devices
        // from top to bottom. The session is given once the page is made, as
        // the settings give it.
        function launch() {
            const view = createTemporaryObject(viewComponent, host);
            view.chatVM = TestDevices.surface;
            tryCompare(view.model, "loading", false, 20000);
            verify(!view.model.failed, "the list did not load");
            const others = view.model.others;
            const rows = [];
            for (let i = 0; i < others.rowCount(); ++i) {
                const id = others.data(others.index(i, 0), 257);
                tryVerify(() => findChild(view, "devices.session." + id) !== null);
                rows.push(findChild(view, "devices.session." + id));
            }
            compare(rows.length, TestDevices.otherNames.length);
            // Laid out on the next polish.
            tryVerify(() => rows[0].y < rows[1].y, 5000, "the rows are not one under the other");
            return { view: view, rows: rows };
        }

        function framed(row) {
            return findChild(row, "listRow.focusFrame").visible;
        }

        // Tab goes from the control above to the newest device, each row is
        // a stop of Tab, Down and Up go between the rows (never on to the
        // button under them), and the focused row alone is framed.
        function test_rowsAreReachedByTabAndArrows() {
            const page = launch();
            const first = page.rows[0];
            const second = page.rows[1];
            before.forceActiveFocus(Qt.TabFocusReason);
            keyClick(Qt.Key_Tab);
            compare(focused(), first, "Tab from the control above to the first device");
            verify(framed(first));
            verify(!framed(second));
            keyClick(Qt.Key_Down);
            compare(focused(), second);
            verify(framed(second) && !framed(first));
            keyClick(Qt.Key_Down);
            compare(focused(), second, "Down went past the last device onto " + focused());
            keyClick(Qt.Key_Up);
            compare(focused(), first);
            keyClick(Qt.Key_Up);
            compare(focused(), first, "Up went past the first device onto " + focused());
            keyClick(Qt.Key_Tab);
            compare(focused(), second);
            keyClick(Qt.Key_Tab);
            compare(focused().objectName, "devices.signOutAll");
            keyClick(Qt.Key_Backtab, Qt.ShiftModifier);
            compare(focused(), second);
        }

        // Return and Space ask about the focused device, as a click does:
        // its sign-out question comes up with its name, and the choice made
        // there is for that device.
        function test_returnAndSpaceAskAboutTheFocusedDevice() {
            const page = launch();
            const dialog = findChild(page.view, "devices.deviceDialog");
            const cases = [
                { key: Qt.Key_Return, row: page.rows[1] },
                { key: Qt.Key_Space, row: page.rows[0] }
            ];
            for (const d of cases) {
                d.row.forceActiveFocus(Qt.TabFocusReason);
                keyClick(d.key);
                tryCompare(dialog, "opened", true);
                compare(dialog.title, d.row.displayName);
                compare(page.view.chosenId, d.row.sessionId);
                keyClick(Qt.Key_Escape);
                tryCompare(dialog, "visible", false);
                compare(page.view.chosenId, "");
            }
        }

        // A screen reader reads each device as its name and its detail
        // line, in words.
        function test_eachDeviceRowIsNamedInWords() {
            const page = launch();
            const names = [];
            for (const row of page.rows) {
                const name = row.Accessible.name;
                verify(name.startsWith(row.displayName + ", "), "read as \"" + name + "\"");
                verify(name.includes(row.detail), name);
                verify(name.includes(" "), "not words: " + name);
                verify(!name.includes(row.objectName), name);
                names.push(row.displayName);
            }
            compare(names.sort(), TestDevices.otherNames.slice().sort());
        }
    }
}
