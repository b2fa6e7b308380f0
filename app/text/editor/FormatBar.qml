pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import Kandro.Editor
import Kandro.Library

// The row of formatting buttons over the editor's text. Each acts on the
// text's current selection through the editor's controller and shows whether
// its kind is on there; the states follow every selection change. The
// buttons keep their sizes and sit at the leading edge; those that do not
// fit the bar's width go, from the end, into the "More formatting" menu at
// its trailing edge, where they do the same.
Item {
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
    // How many of `controls` stand in the row; the present ones after them
    // are in the menu.
    readonly property int shownCount: fittingCount(width)
    // The present buttons past them: the menu's entries.
    readonly property var overflowed: controls.slice(shownCount).filter(c => !c.separator && isPresent(c.id))
    readonly property bool overflows: overflowed.length > 0
    // Opens the link editor for the selection.
    signal linkRequested

    readonly property int padding: 8
    readonly property int spacing: 2
    readonly property int buttonWidth: 28
    readonly property int separatorWidth: 9

    // The controls in their order: a button's identifier (after
    // "richEditor.bar."), glyph, name and the kind whose state it shows.
    readonly property var controls: [
        { id: "attach", glyph: "\u{1F4CE}", help: qsTr("Attach") },
        { id: "poll", glyph: "\u2261", help: qsTr("Poll") },
        { id: "actionsSeparator", separator: true },
        { id: "h1", glyph: "H1", help: qsTr("Heading"), kind: "h1" },
        { id: "h2", glyph: "H2", help: qsTr("Subheading"), kind: "h2" },
        { id: "bullets", glyph: "\u2022\u2261", help: qsTr("Bulleted list") },
        { id: "numbers", glyph: "1.", help: qsTr("Numbered list") },
        { id: "quote", glyph: "\u201C", help: qsTr("Quote"), kind: "quote" },
        { id: "pre", glyph: "{ }", help: qsTr("Code block"), kind: "pre" },
        { id: "blocksSeparator", separator: true },
        { id: "bold", glyph: "B", help: qsTr("Bold"), kind: "bold" },
        { id: "italic", glyph: "I", help: qsTr("Italic"), kind: "italic" },
        { id: "strike", glyph: "S", help: qsTr("Strikethrough"), kind: "strike" },
        { id: "spoiler", glyph: "\u2592", help: qsTr("Spoiler"), kind: "spoiler" },
        { id: "code", glyph: "</>", help: qsTr("Code"), kind: "code" },
        { id: "emoji", glyph: "\u263A", help: qsTr("Choose Emoji") },
        { id: "link", glyph: "\u{1F517}", help: qsTr("Link"), kind: "link" }
    ]

    // Re-evaluated on every selection change and edit.
    function isOn(kind) {
        return controller.selectionTick >= 0 && controller.isActive(kind);
    }

    function isPresent(id) {
        switch (id) {
        case "attach":
            return attachAction !== null;
        case "poll":
            return pollAction !== null;
        case "actionsSeparator":
            return attachAction !== null || pollAction !== null;
        case "emoji":
            return showsEmoji;
        default:
            return true;
        }
    }

    // Whether the control shows as on: its kind at the selection, or the
    // emoji popover open.
    function isActive(control) {
        if (control.id === "emoji")
            return pickerPopover.visible;
        return control.kind !== undefined && isOn(control.kind);
    }

    function shows(slot) {
        return isPresent(controls[slot].id) && slot < shownCount;
    }

    function widthOf(control) {
        return control.separator ? separatorWidth : buttonWidth;
    }

    // The width of the present controls side by side.
    function rowWidth() {
        let used = 0;
        let present = 0;
        for (const control of controls) {
            if (isPresent(control.id)) {
                used += (present > 0 ? spacing : 0) + widthOf(control);
                present += 1;
            }
        }
        return used;
    }

    // How many controls, from the first, stand in the row at `barWidth`: all
    // of them when they fit, else as many as fit beside the menu button
    // (never ending on a separator).
    function fittingCount(barWidth) {
        const room = barWidth - 2 * padding;
        if (rowWidth() <= room)
            return controls.length;
        const roomBesideMenu = room - buttonWidth - spacing;
        let used = 0;
        let present = 0;
        let count = 0;
        for (let i = 0; i < controls.length; ++i) {
            if (!isPresent(controls[i].id))
                continue;
            const next = used + (present > 0 ? spacing : 0) + widthOf(controls[i]);
            if (next > roomBesideMenu)
                break;
            used = next;
            present += 1;
            count = i + 1;
        }
        while (count > 0 && (controls[count - 1].separator || !isPresent(controls[count - 1].id)))
            count -= 1;
        return count;
    }

    function trigger(id) {
        switch (id) {
        case "attach":
            attachAction();
            break;
        case "poll":
            pollAction();
            break;
        case "h1":
        case "h2":
        case "quote":
        case "pre":
            controller.setBlock(id);
            break;
        case "bullets":
            controller.toggleList(false);
            break;
        case "numbers":
            controller.toggleList(true);
            break;
        case "emoji":
            openPicker();
            break;
        case "link":
            linkRequested();
            break;
        default:
            controller.toggle(id);
        }
    }

    // The popover opens under the emoji button, or under the menu button
    // when the emoji button is in the menu.
    function openPicker() {
        const index = controls.findIndex(c => c.id === "emoji");
        pickerPopover.x = index < shownCount ? row.x + emojiButton.x : moreButton.x;
        pickerPopover.open();
    }

    implicitWidth: rowWidth() + 2 * padding
    implicitHeight: 24

    // The controls, each declared for its slot in `controls`, so that every
    // button is there (hidden when absent) for whoever looks it up by name.
    Row {
        id: row
        x: bar.padding
        height: parent.height
        spacing: bar.spacing

        FormatButton {
            readonly property int slot: 0
            objectName: "richEditor.bar." + bar.controls[slot].id
            visible: bar.shows(slot)
            anchors.verticalCenter: parent.verticalCenter
            glyph: bar.controls[slot].glyph
            help: bar.controls[slot].help
            active: bar.isActive(bar.controls[slot])
            onClicked: bar.trigger(bar.controls[slot].id)
        }

        FormatButton {
            readonly property int slot: 1
            objectName: "richEditor.bar." + bar.controls[slot].id
            visible: bar.shows(slot)
            anchors.verticalCenter: parent.verticalCenter
            glyph: bar.controls[slot].glyph
            help: bar.controls[slot].help
            active: bar.isActive(bar.controls[slot])
            onClicked: bar.trigger(bar.controls[slot].id)
        }

        Item {
            readonly property int slot: 2
            visible: bar.shows(slot)
            anchors.verticalCenter: parent.verticalCenter
            implicitWidth: bar.separatorWidth
            implicitHeight: 18
            Accessible.role: Accessible.Separator
            Rectangle {
                anchors.centerIn: parent
                width: 1
                height: parent.height
                color: palette.mid
            }
        }

        FormatButton {
            readonly property int slot: 3
            objectName: "richEditor.bar." + bar.controls[slot].id
            visible: bar.shows(slot)
            anchors.verticalCenter: parent.verticalCenter
            glyph: bar.controls[slot].glyph
            help: bar.controls[slot].help
            active: bar.isActive(bar.controls[slot])
            onClicked: bar.trigger(bar.controls[slot].id)
        }

        FormatButton {
            readonly property int slot: 4
            objectName: "richEditor.bar." + bar.controls[slot].id
            visible: bar.shows(slot)
            anchors.verticalCenter: parent.verticalCenter
            glyph: bar.controls[slot].glyph
            help: bar.controls[slot].help
            active: bar.isActive(bar.controls[slot])
            onClicked: bar.trigger(bar.controls[slot].id)
        }

        FormatButton {
            readonly property int slot: 5
            objectName: "richEditor.bar." + bar.controls[slot].id
            visible: bar.shows(slot)
            anchors.verticalCenter: parent.verticalCenter
            glyph: bar.controls[slot].glyph
            help: bar.controls[slot].help
            active: bar.isActive(bar.controls[slot])
            onClicked: bar.trigger(bar.controls[slot].id)
        }

        FormatButton {
            readonly property int slot: 6
            objectName: "richEditor.bar." + bar.controls[slot].id
            visible: bar.shows(slot)
            anchors.verticalCenter: parent.verticalCenter
            glyph: bar.controls[slot].glyph
            help: bar.controls[slot].help
            active: bar.isActive(bar.controls[slot])
            onClicked: bar.trigger(bar.controls[slot].id)
        }

        FormatButton {
            readonly property int slot: 7
            objectName: "richEditor.bar." + bar.controls[slot].id
            visible: bar.shows(slot)
            anchors.verticalCenter: parent.verticalCenter
            glyph: bar.controls[slot].glyph
            help: bar.controls[slot].help
            active: bar.isActive(bar.controls[slot])
            onClicked: bar.trigger(bar.controls[slot].id)
        }

        FormatButton {
            readonly property int slot: 8
            objectName: "richEditor.bar." + bar.controls[slot].id
            visible: bar.shows(slot)
            anchors.verticalCenter: parent.verticalCenter
            glyph: bar.controls[slot].glyph
            help: bar.controls[slot].help
            active: bar.isActive(bar.controls[slot])
            onClicked: bar.trigger(bar.controls[slot].id)
        }

        Item {
            readonly property int slot: 9
            visible: bar.shows(slot)
            anchors.verticalCenter: parent.verticalCenter
            implicitWidth: bar.separatorWidth
            implicitHeight: 18
            Accessible.role: Accessible.Separator
            Rectangle {
                anchors.centerIn: parent
                width: 1
                height: parent.height
                color: palette.mid
            }
        }

        FormatButton {
            readonly property int slot: 10
            objectName: "richEditor.bar." + bar.controls[slot].id
            visible: bar.shows(slot)
            anchors.verticalCenter: parent.verticalCenter
            glyph: bar.controls[slot].glyph
            help: bar.controls[slot].help
            active: bar.isActive(bar.controls[slot])
            onClicked: bar.trigger(bar.controls[slot].id)
        }

        FormatButton {
            readonly property int slot: 11
            objectName: "richEditor.bar." + bar.controls[slot].id
            visible: bar.shows(slot)
            anchors.verticalCenter: parent.verticalCenter
            glyph: bar.controls[slot].glyph
            help: bar.controls[slot].help
            active: bar.isActive(bar.controls[slot])
            onClicked: bar.trigger(bar.controls[slot].id)
        }

        FormatButton {
            readonly property int slot: 12
            objectName: "richEditor.bar." + bar.controls[slot].id
            visible: bar.shows(slot)
            anchors.verticalCenter: parent.verticalCenter
            glyph: bar.controls[slot].glyph
            help: bar.controls[slot].help
            active: bar.isActive(bar.controls[slot])
            onClicked: bar.trigger(bar.controls[slot].id)
        }

        FormatButton {
            readonly property int slot: 13
            objectName: "richEditor.bar." + bar.controls[slot].id
            visible: bar.shows(slot)
            anchors.verticalCenter: parent.verticalCenter
            glyph: bar.controls[slot].glyph
            help: bar.controls[slot].help
            active: bar.isActive(bar.controls[slot])
            onClicked: bar.trigger(bar.controls[slot].id)
        }

        FormatButton {
            readonly property int slot: 14
            objectName: "richEditor.bar." + bar.controls[slot].id
            visible: bar.shows(slot)
            anchors.verticalCenter: parent.verticalCenter
            glyph: bar.controls[slot].glyph
            help: bar.controls[slot].help
            active: bar.isActive(bar.controls[slot])
            onClicked: bar.trigger(bar.controls[slot].id)
        }

        FormatButton {
            id: emojiButton
            readonly property int slot: 15
            objectName: "richEditor.bar." + bar.controls[slot].id
            visible: bar.shows(slot)
            anchors.verticalCenter: parent.verticalCenter
            glyph: bar.controls[slot].glyph
            help: bar.controls[slot].help
            active: bar.isActive(bar.controls[slot])
            onClicked: bar.trigger(bar.controls[slot].id)
        }

        FormatButton {
            readonly property int slot: 16
            objectName: "richEditor.bar." + bar.controls[slot].id
            visible: bar.shows(slot)
            anchors.verticalCenter: parent.verticalCenter
            glyph: bar.controls[slot].glyph
            help: bar.controls[slot].help
            active: bar.isActive(bar.controls[slot])
            onClicked: bar.trigger(bar.controls[slot].id)
        }
    }

    FormatButton {
        id: moreButton
        objectName: "richEditor.bar.more"
        visible: bar.overflows
        anchors.right: parent.right
        anchors.rightMargin: bar.padding
        anchors.verticalCenter: parent.verticalCenter
        glyph: "\u22EF"
        help: qsTr("More formatting")
        active: moreMenu.visible
        onClicked: moreMenu.open()

        Menu {
            id: moreMenu
            objectName: "richEditor.bar.moreMenu"
            y: moreButton.height
            // The text gets the keys back once the menu closes, unless its
            // entry opened the link field, which has them then.
            property bool givesFocusBack: true
            onAboutToShow: givesFocusBack = true
            onClosed: {
                if (givesFocusBack && bar.controller.textEdit !== null)
                    bar.controller.textEdit.forceActiveFocus();
            }

            Instantiator {
                model: bar.overflowed
                delegate: MenuItem {
                    id: entry
                    required property var modelData
                    objectName: "richEditor.bar.more." + modelData.id
                    text: modelData.help
                    checkable: modelData.kind !== undefined
                    checked: bar.isActive(modelData)
                    onTriggered: {
                        moreMenu.givesFocusBack = modelData.id !== "link";
                        bar.trigger(modelData.id);
                        // A click toggles the item's own check: the kind's
                        // state decides it again.
                        checked = Qt.binding(() => bar.isActive(entry.modelData));
                    }
                }
                onObjectAdded: (index, object) => moreMenu.insertItem(index, object)
                onObjectRemoved: (index, object) => moreMenu.removeItem(object)
            }
        }
    }

    // Emoji go in at the caret and the popover stays for more; a GIF or
    // sticker closes it and goes to the screen.
    MediaPickerPopover {
        id: pickerPopover
        objectName: "richEditor.bar.picker"
        y: bar.height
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
