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
