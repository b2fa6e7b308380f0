import QtQuick
import QtTest
import Kandro.Editor
import EditorTesting

Item {
    id: root
    width: 500
    height: 300

    property string boundText
    property var boundEntities: []
    property var images: []
    property var files: []
    property int filePastes: 0

    RichTextEditor {
        id: editor
        width: 400
        onValueEdited: (text, entities) => {
            root.boundText = text;
            root.boundEntities = entities;
        }
        onPastedImages: list => root.images = list
        onPastedFiles: urls => {
            root.files = urls;
            root.filePastes += 1;
        }
    }

    TestCase {
        name: "RichTextPaste"
        when: windowShown

        function edit() {
            return findChild(editor, "richEditor.text");
        }

        function lines(list) {
            return JSON.stringify(list.map(e => e.type + " " + e.offset + " " + e.length + (e.url !== undefined ? " " + e.url : "")));
        }

        function init() {
            editor.setValue("", []);
            editor.controller.acceptsFiles = false;
            root.boundText = "";
            root.boundEntities = [];
            root.images = [];
            root.files = [];
            root.filePastes = 0;
            edit().forceActiveFocus();
        }

        function test_everyPasteKeyReadsTheFormattedText_data() {
            return [{
                    "tag": "Ctrl+V",
                    "key": Qt.Key_V,
                    "modifiers": Qt.ControlModifier
                }, {
                    "tag": "Shift+Insert",
                    "key": Qt.Key_Insert,
                    "modifiers": Qt.ShiftModifier
                }];
        }

        function test_everyPasteKeyReadsTheFormattedText(data) {
            TestClipboard.setHtml("<b>bold</b> <span style='color:red'>red</span> <a href='https://a.example'>a</a>",
                                  "bold red a");
            keyClick(data.key, data.modifiers);
            compare(root.boundText, "bold red a");
            compare(lines(root.boundEntities), lines([{ "type": "bold", "offset": 0, "length": 4 },
                                                      { "type": "link", "offset": 9, "length": 1, "url": "https://a.example" }]));
            compare(edit().cursorPosition, 10);
        }

        function test_plainTextTakesTheTypingFormat() {
            keyClick(Qt.Key_B, Qt.ControlModifier);
            TestClipboard.setText("one\r\ntwo");
            keyClick(Qt.Key_V, Qt.ControlModifier);
            compare(root.boundText, "one\ntwo");
            compare(lines(root.boundEntities), lines([{ "type": "bold", "offset": 0, "length": 7 }]));
        }

        function test_picturesAndFilesLeaveTheText() {
            TestClipboard.setImage();
            keyClick(Qt.Key_V, Qt.ControlModifier);
            compare(root.images.length, 1);
            compare(edit().text, "");
            TestClipboard.setFile("/tmp/some file.txt");
            keyClick(Qt.Key_V, Qt.ControlModifier);
            // Where the screen takes no files the paste goes on as text.
            compare(root.files.length, 0);
            compare(edit().text, "file:///tmp/some file.txt");
            editor.setValue("", []);
            editor.controller.acceptsFiles = true;
            keyClick(Qt.Key_V, Qt.ControlModifier);
            compare(root.files.length, 1);
            compare(edit().text, "");
        }

        // Where the screen takes files, a copied picture is one: it goes to
        // the screen's file paste (a draft with the send sheet), never out at
        // once as a sticker.
        function test_aPictureIsAFileWhereTheScreenTakesFiles() {
            editor.controller.acceptsFiles = true;
            TestClipboard.setImage();
            keyClick(Qt.Key_V, Qt.ControlModifier);
            compare(root.filePastes, 1);
            compare(root.images.length, 0, "the picture went out as a sticker");
            compare(edit().text, "");
        }
    }
}
