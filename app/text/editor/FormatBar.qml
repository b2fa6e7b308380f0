pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Kandro.Editor
import Kandro.Library

// The row of formatting buttons over the editor's text. Each acts on the
// text's current selection through the editor's controller and shows whether
// its kind is on there; the states follow every selection change.
RowLayout {
    id: bar

    required property EditorController controller
    // The screen's own actions; a button only when given.
    property var attachAction: null
    property var pollAction: null
    // What a GIF or sticker picked in the emoji popover is handed to (a local
    // file path); without one the popover has no such tab.
    property var gifAction: null
    property var stickerAction: null
    // The emoji button with its picker popover.
    property bool showsEmoji: true
    readonly property alias pickerPopover: pickerPopover
    // Opens the link editor for the selection.
    signal linkRequested

    spacing: 2

    // Re-evaluated on every selection change and edit.
    function isOn(kind) {
        return controller.selectionTick >= 0 && controller.isActive(kind);
    }

    Item { implicitWidth: 6 }

    FormatButton {
        objectName: "richEditor.bar.attach"
        visible: bar.attachAction !== null
        glyph: "\u{1F4CE}"
        help: qsTr("Attach")
        onClicked: bar.attachAction()
    }
    FormatButton {
        objectName: "richEditor.bar.poll"
        visible: bar.pollAction !== null
        glyph: "\u2261"
        help: qsTr("Poll")
        onClicked: bar.pollAction()
    }
    ToolSeparator {
        visible: bar.attachAction !== null || bar.pollAction !== null
        Layout.preferredHeight: 18
    }
    FormatButton {
        objectName: "richEditor.bar.h1"
        glyph: "H1"
        help: qsTr("Heading")
        active: bar.isOn("h1")
        onClicked: bar.controller.setBlock("h1")
    }
    FormatButton {
        objectName: "richEditor.bar.h2"
        glyph: "H2"
        help: qsTr("Subheading")
        active: bar.isOn("h2")
        onClicked: bar.controller.setBlock("h2")
    }
    FormatButton {
        objectName: "richEditor.bar.bullets"
        glyph: "\u2022\u2261"
        help: qsTr("Bulleted list")
        onClicked: bar.controller.toggleList(false)
    }
    FormatButton {
        objectName: "richEditor.bar.numbers"
        glyph: "1."
        help: qsTr("Numbered list")
        onClicked: bar.controller.toggleList(true)
    }
    FormatButton {
        objectName: "richEditor.bar.quote"
        glyph: "\u201C"
        help: qsTr("Quote")
        active: bar.isOn("quote")
        onClicked: bar.controller.setBlock("quote")
    }
    FormatButton {
        objectName: "richEditor.bar.pre"
        glyph: "{ }"
        help: qsTr("Code block")
        active: bar.isOn("pre")
        onClicked: bar.controller.setBlock("pre")
    }
    ToolSeparator {
        Layout.preferredHeight: 18
    }
    FormatButton {
        objectName: "richEditor.bar.bold"
        glyph: "B"
        help: qsTr("Bold")
        active: bar.isOn("bold")
        onClicked: bar.controller.toggle("bold")
    }
    FormatButton {
        objectName: "richEditor.bar.italic"
        glyph: "I"
        help: qsTr("Italic")
        active: bar.isOn("italic")
        onClicked: bar.controller.toggle("italic")
    }
    FormatButton {
        objectName: "richEditor.bar.strike"
        glyph: "S"
        help: qsTr("Strikethrough")
        active: bar.isOn("strike")
        onClicked: bar.controller.toggle("strike")
    }
    FormatButton {
        objectName: "richEditor.bar.spoiler"
        glyph: "\u2592"
        help: qsTr("Spoiler")
        active: bar.isOn("spoiler")
        onClicked: bar.controller.toggle("spoiler")
    }
    FormatButton {
        objectName: "richEditor.bar.code"
        glyph: "</>"
        help: qsTr("Code")
        active: bar.isOn("code")
        onClicked: bar.controller.toggle("code")
    }
    FormatButton {
        id: emojiButton
        objectName: "richEditor.bar.emoji"
        visible: bar.showsEmoji
        glyph: "\u263A"
        help: qsTr("Choose Emoji")
        active: pickerPopover.visible
        onClicked: pickerPopover.open()

        // Emoji go in at the caret and the popover stays for more; a GIF or
        // sticker closes it and goes to the screen.
        MediaPickerPopover {
            id: pickerPopover
            objectName: "richEditor.bar.picker"
            y: emojiButton.height
            tabs: {
                const list = [];
                if (bar.gifAction !== null)
                    list.push("gif");
                if (bar.stickerAction !== null)
                    list.push("stickers");
                list.push("emoji");
                return list;
            }
            onEmojiPicked: emoji => bar.controller.insertPlain(emoji)
            onFilePicked: (kind, path) => {
                const action = kind === "gif" ? bar.gifAction : bar.stickerAction;
                if (action !== null)
                    action(path);
            }
        }
    }
    FormatButton {
        objectName: "richEditor.bar.link"
        glyph: "\u{1F517}"
        help: qsTr("Link")
        active: bar.isOn("link")
        onClicked: bar.linkRequested()
    }
    Item {
        Layout.fillWidth: true
    }
}
