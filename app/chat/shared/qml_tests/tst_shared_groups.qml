import QtQuick
import QtQuick.Controls
import QtTest
import Kandro.SharedContent
import Kandro.Testing

// The groups in common with a contact, at the keyboard: the list is one
// stop of Tab, Up and Down walk the rooms, Return or Space opens the focused
// room as a click does, and each room is read as its name.
Item {
    id: host
    width: 420
    height: 640

    // The control before the list in the window's Tab order.
    Button {
        id: before
        text: "Before"
    }
    Component {
        id: rowComponent
        SharedGroupsRow {
            appViewModel: TestShared.appViewModel
            userId: "bob"
            visible: false
        }
    }
    Component {
        id: listComponent
        SharedGroupsList {
            y: 48
            width: host.width
            height: host.height - 48
        }
    }
    SignalSpy {
        id: opened
        signalName: "roomOpened"
    }

    TestCase {
        name: "SharedGroupsKeyboard"
        when: windowShown

        function init() {
            TestShared.clear();
            opened.clear();
        }

        function focused() {
            return host.Window.activeFocusItem;
        }

        function test_roomsByKeyboard() {
            const team = TestShared.addChat("g-team", "Team", "group");
            const trip = TestShared.addChat("g-trip", "Ski Trip", "group");
            const book = TestShared.addChat("g-book", "Book Club", "group");
            TestShared.setCommonGroups("bob", ["g-team", "g-trip", "g-book"]);
            const groupsRow = createTemporaryObject(rowComponent, host);
            groupsRow.load();
            tryCompare(groupsRow.rooms, "count", 3);
            const list = createTemporaryObject(listComponent, host, { rooms: groupsRow.rooms });
            opened.target = list;
            const view = findChild(list, "shared.groupsList.rooms");
            const rows = [];
            for (let i = 0; i < 3; ++i) {
                tryVerify(() => view.itemAtIndex(i) !== null);
                rows.push(view.itemAtIndex(i));
            }
            const ids = { Team: team, "Ski Trip": trip, "Book Club": book };
            compare(rows.map(r => r.Accessible.name).sort(), ["Book Club", "Ski Trip", "Team"]);

            before.forceActiveFocus(Qt.TabFocusReason);
            keyClick(Qt.Key_Tab);
            compare(focused(), rows[0], "Tab to the first room");
            verify(findChild(rows[0], "listRow.focusFrame").visible);
            keyClick(Qt.Key_Down);
            keyClick(Qt.Key_Down);
            compare(focused(), rows[2]);
            keyClick(Qt.Key_Up);
            compare(focused(), rows[1]);
            keyClick(Qt.Key_Return);
            compare(opened.count, 1);
            compare(opened.signalArguments[0][0], ids[rows[1].title]);
            keyClick(Qt.Key_Up);
            keyClick(Qt.Key_Space);
            compare(opened.count, 2);
            compare(opened.signalArguments[1][0], ids[rows[0].title]);
        }
    }
}
