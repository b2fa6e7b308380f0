import QtQuick
import QtQuick.Controls
import QtTest
import Kandro.Editor

Item {
    id: root
    width: 600
    height: 400

    // The screen's side of the binding: what the editor last reported.
    property string boundText
    property var boundEntities: []

    RichTextEditor {
        id: editor
        width: 500
        placeholder: "Message"
        maxLines: 5
        onValueEdited: (text, entities) => {
            root.boundText = text;
            root.boundEntities = entities;
        }
    }

    SignalSpy {
        id: emptyUp
        target: editor
        signalName: "emptyUp"
    }
    SignalSpy {
        id: submitted
        target: editor
        signalName: "submitted"
    }

    TestCase {
        name: "RichTextEditor"
        when: windowShown

        function edit() {
            return findChild(editor, "richEditor.text");
        }
        function button(kind) {
            return findChild(editor, "richEditor.bar." + kind);
        }
        function typeText(text) {
            for (const ch of text)
                keyClick(ch);
        }
        function entity(type, offset, length, url) {
            const e = {
                "type": type,
                "offset": offset,
                "length": length
            };
            if (url !== undefined)
                e.url = url;
            return e;
        }
        // Entities as comparable lines (maps from C++ list their keys sorted).
        function lines(list) {
            return list.map(e => e.type + " " + e.offset + " " + e.length + (e.url !== undefined ? " " + e.url : ""));
        }
        function compareEntities(actual, expected) {
            compare(JSON.stringify(lines(actual)), JSON.stringify(lines(expected)));
        }

        function init() {
            editor.setValue("", []);
            root.boundText = "";
            root.boundEntities = [];
            emptyUp.clear();
            submitted.clear();
            edit().forceActiveFocus();
            verify(edit().activeFocus);
        }

        function test_typingAndCtrlB() {
            typeText("ab");
            compare(root.boundText, "ab");
            compareEntities(root.boundEntities, []);
            keyClick(Qt.Key_B, Qt.ControlModifier);
            tryVerify(() => button("bold").active, 2000, "bold is on for typing");
            typeText("cd");
            compare(root.boundText, "abcd");
            compareEntities(root.boundEntities, [entity("bold", 2, 2)]);
            // Bold over a selection of which half is bold makes it all bold.
            edit().select(0, 4);
            tryVerify(() => !button("bold").active);
            keyClick(Qt.Key_B, Qt.ControlModifier);
            compareEntities(root.boundEntities, [entity("bold", 0, 4)]);
            tryVerify(() => button("bold").active);
            keyClick(Qt.Key_I, Qt.ControlModifier);
            compareEntities(root.boundEntities, [entity("bold", 0, 4), entity("italic", 0, 4)]);
        }

        function test_barButtonsActOnTheSelection() {
            typeText("one");
            edit().select(0, 3);
            mouseClick(button("quote"));
            compareEntities(root.boundEntities, [entity("quote", 0, 3)]);
            tryVerify(() => button("quote").active);
            verify(!button("h1").active);
            mouseClick(button("h1"));
            compareEntities(root.boundEntities, [entity("h1", 0, 3)]);
            tryVerify(() => button("h1").active && !button("quote").active);
            mouseClick(button("bullets"));
            compare(root.boundText, "\u2022 one");
            verify(!button("bullets").active);
            // The selection survives the clicks: the buttons take no focus.
            verify(edit().activeFocus);
        }

        function test_returnContinuesAList() {
            typeText("1. a");
            keyClick(Qt.Key_Return);
            compare(root.boundText, "1. a\n2. ");
            keyClick(Qt.Key_Return);
            compare(root.boundText, "1. a\n");
            keyClick(Qt.Key_Return, Qt.ShiftModifier);
            compare(root.boundText, "1. a\n\n");
        }

        function test_ctrlKOpensTheLinkField() {
            typeText("site");
            // At a caret nothing opens.
            keyClick(Qt.Key_K, Qt.ControlModifier);
            verify(findChild(editor, "richEditor.linkAddress") === null || !findChild(editor, "richEditor.linkAddress").visible);
            edit().select(0, 4);
            keyClick(Qt.Key_K, Qt.ControlModifier);
            let field = null;
            tryVerify(() => (field = findChild(editor, "richEditor.linkAddress")) !== null && field.visible && field.activeFocus);
            compare(field.text, "https://");
            field.text = "https://a.example";
            keyClick(Qt.Key_Return);
            compareEntities(root.boundEntities, [entity("link", 0, 4, "https://a.example")]);
            tryVerify(() => !field.visible);
            // Opened again on the link: its address; Escape changes nothing.
            edit().select(1, 2);
            keyClick(Qt.Key_K, Qt.ControlModifier);
            tryVerify(() => field.visible && field.activeFocus);
            compare(field.text, "https://a.example");
            field.text = "";
            keyClick(Qt.Key_Escape);
            tryVerify(() => !field.visible);
            compareEntities(root.boundEntities, [entity("link", 0, 4, "https://a.example")]);
        }

        // A composer at the window's bottom right: the link field opens
        // where its whole field and Done button can be seen and clicked.
        function test_theLinkFieldStaysInsideTheWindow() {
            editor.y = Qt.binding(() => root.height - editor.height);
            editor.x = root.width - editor.width;
            try {
                const words = "Read the guide before the ending, all of it, at this site";
                typeText(words);
                edit().select(words.length - 4, words.length);
                keyClick(Qt.Key_K, Qt.ControlModifier);
                let field = null;
                tryVerify(() => (field = findChild(editor, "richEditor.linkAddress")) !== null && field.visible && field.activeFocus);
                const done = findChild(editor, "richEditor.linkDone");
                waitForRendering(field);
                for (const item of [field, done]) {
                    const at = item.mapToItem(null, 0, 0);
                    verify(at.x >= 0 && at.y >= 0, item.objectName + " at " + at);
                    verify(at.x + item.width <= root.width && at.y + item.height <= root.height,
                           item.objectName + " at " + at + " reaches past the window " + root.width + "x" + root.height);
                }
                // Above the line, not over the words it links.
                const line = edit().positionToRectangle(words.length - 4);
                const lineTop = edit().mapToItem(null, 0, line.y).y;
                verify(field.mapToItem(null, 0, 0).y + field.height <= lineTop, "the link field covers its words");
                keyClick(Qt.Key_Escape);
                tryVerify(() => !field.visible);
            } finally {
                editor.x = 0;
                editor.y = 0;
            }
        }

        // The bar's emoji button: the popover offers the GIF and sticker
        // tabs only for a screen that takes them; an emoji goes in at the
        // caret and the popover stays open for the next.
        function test_theEmojiPopoverInsertsAtTheCaret() {
            const popover = button("picker");
            mouseClick(button("emoji"));
            tryVerify(() => popover.opened);
            let panel = null;
            tryVerify(() => (panel = popover.contentItem.item) !== null);
            compare(panel.tabs, ["emoji"]);
            tryCompare(panel.library, "emojiLoaded", true, 60000);
            let pick = null;
            tryVerify(() => (pick = findChild(panel, "mediaPicker.emojiButton")) !== null);
            waitForRendering(panel);
            mouseClick(pick);
            compare(root.boundText, pick.modelData);
            verify(popover.opened);
            popover.close();
            tryVerify(() => !popover.visible);

            editor.gifAction = path => {};
            editor.stickerAction = path => {};
            mouseClick(button("emoji"));
            tryVerify(() => popover.opened && popover.contentItem.item !== null);
            compare(popover.contentItem.item.tabs, ["gif", "stickers", "emoji"]);
            popover.close();
            tryVerify(() => !popover.visible);
            editor.gifAction = null;
            editor.stickerAction = null;
        }

        // A bar too narrow for its buttons: those past the room go, from the
        // end, into the "More formatting" menu, which acts on the selection
        // as the buttons do and shows the kinds that are on as checked.
        function openMenu(more, menu) {
            mouseClick(more);
            tryVerify(() => menu.opened);
            waitForItemPolished(menu.contentItem);
        }

        function test_buttonsThatDoNotFitAreInTheMenu() {
            editor.width = 200;
            try {
                const more = button("more");
                tryVerify(() => more.visible);
                compare(more.Accessible.name, "More formatting");
                verify(button("h1").visible);
                verify(!button("bold").visible && !button("link").visible);
                const bar = findChild(editor, "richEditor.bar");
                verify(more.mapToItem(bar, more.width, 0).x <= bar.width);
                typeText("word");
                edit().select(0, 4);
                const menu = findChild(editor, "richEditor.bar.moreMenu");
                const bold = findChild(editor, "richEditor.bar.more.bold");
                openMenu(more, menu);
                compare(findChild(editor, "richEditor.bar.more.h1"), null, "a button in the row is not in the menu too");
                compare(bold.text, "Bold");
                verify(bold.visible && !bold.checked);
                mouseClick(bold);
                tryVerify(() => !menu.visible);
                compareEntities(root.boundEntities, [entity("bold", 0, 4)]);
                tryVerify(() => edit().activeFocus, 2000, "the text has the focus again");
                openMenu(more, menu);
                tryVerify(() => bold.checked, 2000, "bold reads as on");
                mouseClick(bold);
                tryVerify(() => !menu.visible);
                compareEntities(root.boundEntities, []);
                // The link entry opens the link field for the selection.
                openMenu(more, menu);
                mouseClick(findChild(editor, "richEditor.bar.more.link"));
                let field = null;
                tryVerify(() => (field = findChild(editor, "richEditor.linkAddress")) !== null && field.visible);
                keyClick(Qt.Key_Escape);
                tryVerify(() => !field.visible);
                // Wide enough again: every button in the row, no menu.
                editor.width = 500;
                tryVerify(() => !more.visible && button("link").visible && button("bold").visible);
            } finally {
                editor.width = 500;
            }
        }

        function test_upOnABlankFieldAndPlaceholder() {
            const placeholder = findChild(editor, "richEditor.placeholder");
            verify(placeholder.visible);
            keyClick(Qt.Key_Up);
            compare(emptyUp.count, 1);
            keyClick(Qt.Key_Space);
            verify(!placeholder.visible);
            keyClick(Qt.Key_Up);
            compare(emptyUp.count, 2, "only white space is still blank");
            typeText("x");
            keyClick(Qt.Key_Up);
            compare(emptyUp.count, 2);
        }

        function test_theEchoNeverMovesTheCaret() {
            typeText("hello");
            edit().cursorPosition = 2;
            editor.setValue(root.boundText, root.boundEntities);
            compare(edit().cursorPosition, 2);
            typeText("x");
            compare(root.boundText, "hexllo");
            editor.setValue(root.boundText, root.boundEntities);
            compare(edit().cursorPosition, 3);
            verify(edit().canUndo, "the echo keeps the undo history");
            // A value of the screen's own replaces the text, even while typing.
            editor.setValue("other", []);
            compare(edit().text, "other");
            verify(!edit().canUndo);
        }

        function test_afterASendTheFieldIsEmptyWithNothingToUndo() {
            typeText("sent");
            keyClick(Qt.Key_B, Qt.ControlModifier);
            keyClick(Qt.Key_Return, Qt.ControlModifier);
            compare(submitted.count, 1);
            editor.setValue("", []);
            compare(edit().text, "");
            verify(!edit().canUndo);
            keyClick(Qt.Key_Z, Qt.ControlModifier);
            compare(edit().text, "");
            // The typing format is back to plain.
            tryVerify(() => !button("bold").active);
        }

        function test_aScreenValueLoadsWithItsFormatting() {
            edit().focus = false;
            editor.setValue("hi there", [entity("spoiler", 3, 5), entity("unknown", 0, 2)]);
            compare(edit().text, "hi there");
            compareEntities(editor.controller.currentEntities(), [entity("spoiler", 3, 5)]);
            verify(!edit().canUndo);
        }

        function test_heightFollowsTheLines() {
            const field = edit().parent.parent;
            const one = field.implicitHeight;
            verify(one >= field.lineHeight + 16);
            for (let i = 0; i < 3; ++i)
                keyClick(Qt.Key_Return, Qt.ShiftModifier);
            tryVerify(() => field.implicitHeight > one);
            for (let i = 0; i < 10; ++i)
                keyClick(Qt.Key_Return, Qt.ShiftModifier);
            tryCompare(field, "implicitHeight", Math.ceil(5 * field.lineHeight + 16));
        }
    }
}
