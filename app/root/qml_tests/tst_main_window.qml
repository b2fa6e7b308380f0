import QtQuick
import QtQuick.Controls
import QtTest
import Kandro.Root
import Kandro.Ui

Item {
    id: host
    width: 200
    height: 200

    Component {
        id: windowComponent
        MainWindow {}
    }
    Component {
        id: buttonsComponent
        Row {
            readonly property alias off: off
            readonly property alias on: on
            ToolButton {
                id: off
                text: "Save"
                enabled: false
            }
            ToolButton {
                id: on
                text: "Save"
            }
        }
    }

    TestCase {
        name: "MainWindow"
        when: windowShown

        // The window's colours reach its controls, and a disabled control
        // keeps its own, in both appearances.
        function test_disabledControlsReadAsDisabled_data() {
            return [{ tag: "light", theme: "light" }, { tag: "dark", theme: "dark" }];
        }
        function test_disabledControlsReadAsDisabled(data) {
            AppPalette.theme = data.theme;
            const window = createTemporaryObject(windowComponent, host);
            verify(window);
            const buttons = createTemporaryObject(buttonsComponent, window.contentItem);
            compare(buttons.on.contentItem.color, AppPalette.windowText);
            compare(buttons.off.contentItem.color, AppPalette.placeholderText);
            buttons.off.enabled = true;
            compare(buttons.off.contentItem.color, AppPalette.windowText);
            AppPalette.theme = "system";
        }

        // The about card stands in the middle of the room under the menu
        // bar, whole, at the window's default and smallest sizes, and follows
        // a resize.
        function test_theAboutCardIsCentredUnderTheMenuBar_data() {
            return [{ tag: "default", width: 1040, height: 700 },
                    { tag: "smallest", width: 760, height: 480 },
                    { tag: "tall", width: 1300, height: 900 }];
        }
        function test_theAboutCardIsCentredUnderTheMenuBar(data) {
            const window = createTemporaryObject(windowComponent, host);
            verify(window);
            window.width = data.width;
            window.height = data.height;
            const about = findChild(window.rootView, "sheet.about");
            tryVerify(() => about.parent !== null && about.parent.height === data.height, 5000, "the window takes its size");
            window.rootView.model.sheets.showAbout = true;
            tryCompare(about, "opened", true);
            const menuBar = window.menuBar;
            verify(menuBar !== null && menuBar.height > 0);
            const room = { top: menuBar.height, height: window.height - menuBar.height };
            const card = about.background.mapToItem(null, 0, 0);
            const above = card.y - room.top;
            const below = room.top + room.height - (card.y + about.height);
            verify(above >= 0 && below >= 0, "the card reaches out of the window: " + above + " above, " + below + " below");
            verify(Math.abs(above - below) <= 1, "off-centre: " + above + " above, " + below + " below");
            const left = card.x;
            const right = window.width - (card.x + about.width);
            verify(Math.abs(left - right) <= 1, "off-centre: " + left + " left, " + right + " right");
            // Its Close button is inside the card.
            const close = findChild(about.contentItem, "about.close");
            const closeAt = close.mapToItem(null, 0, 0);
            verify(closeAt.y + close.height <= card.y + about.height, "Close below the card");
            window.rootView.model.sheets.showAbout = false;
            tryCompare(about, "visible", false);
        }

        // A clicked notification's chat brings the window up, also one
        // started hidden (the share tool's launch).
        function test_windowComesUpForAClickedNotification() {
            const window = createTemporaryObject(windowComponent, host, { startHidden: true });
            verify(window);
            verify(!window.visible);
            window.rootView.windowRequested();
            tryVerify(() => window.visible);
        }
    }
}
