import QtQuick
import QtQuick.Controls
import QtTest
import Kandro.Editor

// Keys typed elsewhere in the editor's window: a button, a search field, a
// popup, and an editor that does not ask for them.
Item {
    id: root
    width: 600
    height: 400

    Button {
        id: button
        objectName: "button"
        text: "Row"
        focusPolicy: Qt.StrongFocus
    }
    CheckBox {
        id: checkBox
        x: 300
        focusPolicy: Qt.StrongFocus
    }
    ListView {
        id: list
        x: 300
        y: 200
        width: 200
        height: 100
        model: 3
        currentIndex: 2
        delegate: ItemDelegate {
            required property int index
            width: ListView.view.width
            text: "Row " + index
            focus: ListView.isCurrentItem
        }
    }
    TextField {
        id: search
        x: 120
        width: 160
    }
    RichTextEditor {
        id: editor
        y: 60
        width: 500
        showsBar: false
        monitorsWindowKeys: true
    }
    Popup {
        id: popup
        width: 100
        height: 60
    }

    SignalSpy {
        id: buttonClicks
        target: button
        signalName: "clicked"
    }
    SignalSpy {
        id: emptyUp
        target: editor
        signalName: "emptyUp"
    }

    TestCase {
        name: "WindowKeys"
        when: windowShown

        function field() {
            return findChild(editor, "richEditor.text");
        }

        function init() {
            editor.setValue("", []);
            editor.monitorsWindowKeys = true;
            search.text = "";
            emptyUp.clear();
            buttonClicks.clear();
            checkBox.checked = false;
            list.currentIndex = 2;
            button.forceActiveFocus();
            verify(button.activeFocus);
        }

        function test_aLetterTypedOnAButtonGoesToTheEditor() {
            keyClick("h");
            keyClick("i");
            verify(field().activeFocus);
            compare(field().text, "hi");
        }

        function test_keysLeftAlone_data() {
            return [{
                    "tag": "Ctrl+A",
                    "key": Qt.Key_A,
                    "modifiers": Qt.ControlModifier
                }, {
                    "tag": "Meta+A",
                    "key": Qt.Key_A,
                    "modifiers": Qt.MetaModifier
                }, {
                    "tag": "Tab",
                    "key": Qt.Key_Tab,
                    "modifiers": Qt.NoModifier
                }, {
                    "tag": "Escape",
                    "key": Qt.Key_Escape,
                    "modifiers": Qt.NoModifier
                }];
        }
        function test_keysLeftAlone(data) {
            keyClick(data.key, data.modifiers);
            verify(!field().activeFocus);
            compare(field().text, "");
        }

        // The focused control's own keys stay with it: Space presses a
        // button or checks a box, Up moves through a list, and neither
        // reaches the editor (Up on a blank editor would edit a message).
        function test_theFocusedControlKeepsItsKeys() {
            keyClick(Qt.Key_Space);
            compare(buttonClicks.count, 1);
            verify(button.activeFocus);
            checkBox.forceActiveFocus();
            keyClick(Qt.Key_Space);
            verify(checkBox.checked);
            list.forceActiveFocus();
            verify(list.currentItem.activeFocus);
            keyClick(Qt.Key_Up);
            compare(list.currentIndex, 1);
            compare(emptyUp.count, 0);
            keyClick(Qt.Key_Space);
            compare(field().text, "");
            verify(!field().activeFocus);
            // A letter still goes to the editor, from the list as from a
            // button.
            keyClick("k");
            compare(field().text, "k");
        }

        // The editor takes no Tab: Tab and Shift+Tab go on to the window's
        // next and previous controls, and no tab character is typed.
        function test_tabLeavesTheEditor() {
            field().forceActiveFocus();
            keyClick("a");
            keyClick(Qt.Key_Tab);
            verify(!field().activeFocus, "Tab stayed in the editor");
            verify(root.Window.activeFocusItem !== null);
            compare(field().text, "a");
            field().forceActiveFocus();
            keyClick(Qt.Key_Backtab, Qt.ShiftModifier);
            verify(search.activeFocus, "Shift+Tab went to " + root.Window.activeFocusItem);
            keyClick(Qt.Key_Tab);
            verify(field().activeFocus, "Tab from the search field went to " + root.Window.activeFocusItem);
            compare(field().text, "a");
        }

        function test_aSearchFieldKeepsItsLetters() {
            search.forceActiveFocus();
            keyClick("x");
            verify(search.activeFocus);
            compare(search.text, "x");
            compare(field().text, "");
        }

        function test_upOnABlankEditorAsksForTheLastMessage() {
            keyClick(Qt.Key_Up);
            compare(emptyUp.count, 1);
            verify(button.activeFocus);
            keyClick(Qt.Key_Up, Qt.ShiftModifier);
            compare(emptyUp.count, 1);
            editor.setValue("draft", []);
            button.forceActiveFocus();
            keyClick(Qt.Key_Up);
            compare(emptyUp.count, 1);
        }

        function test_nothingWhileAPopupIsOpenOrWithoutTheMonitor() {
            popup.open();
            tryVerify(() => popup.opened);
            button.forceActiveFocus();
            keyClick("a");
            compare(field().text, "");
            popup.close();
            tryVerify(() => !popup.visible);

            editor.monitorsWindowKeys = false;
            button.forceActiveFocus();
            keyClick("a");
            keyClick(Qt.Key_Up);
            verify(!field().activeFocus);
            compare(field().text, "");
            compare(emptyUp.count, 0);
        }
    }
}
