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
