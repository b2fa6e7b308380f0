pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import Kandro.Editor
import Kandro.Ui

// The editing field of the rich-text editor: a TextEdit whose document the
// controller formats, growing with its text up to `maxLines` lines and then
// scrolling. Keys: Ctrl+Return submits (Return too with `submitOnReturn`),
// Ctrl+B and Ctrl+I toggle bold and italic, Ctrl+K edits the link, Return
// continues lists, Shift+Return breaks the line, Up in a blank field gives
// `emptyUp`, Tab and Shift+Tab move the focus on to the window's next or
// previous control. Every paste goes through the controller.
Flickable {
    id: field

    required property EditorController controller
    property string placeholder
    // Line limit for the height; negative: the text's own height.
    property int maxLines: 14
    property bool submitOnReturn: false
    property bool focusOnAppear: false
    property string identifier: "richEditor.text"
    // Which of the screen's callbacks exist.
    property bool canSubmit: true
    property bool canEmptyUp: true
    property bool canEscape: false
    readonly property alias edit: edit
    readonly property real lineHeight: metrics.height

    signal submitted
    signal emptyUp
    signal escapePressed

    function openLinkEditor() {
        const sel = controller.linkSelection();
        if (sel === null || sel === undefined) {
            return;
        }
        linkField.range = sel;
        linkField.address = sel.address !== undefined ? sel.address : "https://";
        // Below the first line of the selection, or above it where the window
        // ends below (a composer sits at the window's bottom); the field's
        // margins keep it inside the window sideways.
        const r = edit.positionToRectangle(sel.start);
        const below = r.y + r.height;
        const window = edit.Window.window;
        const bottom = edit.mapToItem(null, 0, below + linkField.implicitHeight).y;
        const fits = !window || bottom <= window.height - linkField.margins;
        linkField.x = edit.x + Math.max(0, r.x);
        linkField.y = edit.y + (fits ? below : r.y - linkField.implicitHeight);
        linkField.open();
    }

    function handleKey(event) {
        const mods = event.modifiers & ~Qt.KeypadModifier;
        const isReturn = event.key === Qt.Key_Return || event.key === Qt.Key_Enter;
        // Tab leaves the field, as from any field of a window, and types no
        // tab character; Shift+Tab goes back.
        if ((event.key === Qt.Key_Tab || event.key === Qt.Key_Backtab) && (mods & ~Qt.ShiftModifier) === 0) {
            event.accepted = true;
            const forward = event.key === Qt.Key_Tab && mods === Qt.NoModifier;
            const next = edit.nextItemInFocusChain(forward);
            if (next && next !== edit)
                next.forceActiveFocus(forward ? Qt.TabFocusReason : Qt.BacktabFocusReason);
            return;
        }
        if (event.matches(StandardKey.Paste)) {
            event.accepted = true;
            controller.paste();
            return;
        }
        if (event.matches(StandardKey.Undo)) {
            event.accepted = true;
            controller.undo();
            return;
        }
        if (event.matches(StandardKey.Redo)) {
            event.accepted = true;
            controller.redo();
            return;
        }
        if (mods === Qt.ControlModifier) {
            if (isReturn && canSubmit) {
                event.accepted = true;
                field.submitted();
            } else if (event.key === Qt.Key_B) {
                event.accepted = true;
                controller.toggle("bold");
            } else if (event.key === Qt.Key_I) {
                event.accepted = true;
                controller.toggle("italic");
            } else if (event.key === Qt.Key_K) {
                event.accepted = true;
                field.openLinkEditor();
            }
            return;
        }
        if (isReturn) {
            if (mods === Qt.ShiftModifier) {
                event.accepted = true;
                controller.insertLineBreak();
            } else if (mods === Qt.NoModifier) {
                if (submitOnReturn && canSubmit) {
                    event.accepted = true;
                    field.submitted();
                } else if (edit.selectionStart === edit.selectionEnd && controller.handleNewline()) {
                    event.accepted = true;
                }
            }
            return;
        }
        if (event.key === Qt.Key_Up && mods === Qt.NoModifier && canEmptyUp && controller.isBlank()) {
            event.accepted = true;
            field.emptyUp();
            return;
        }
        if (event.key === Qt.Key_Escape && canEscape) {
            event.accepted = true;
            field.escapePressed();
        }
    }

    implicitHeight: maxLines < 0 ? edit.implicitHeight
                                 : Math.ceil(Math.min(maxLines * lineHeight, Math.max(lineHeight, edit.contentHeight)) + 16)
    contentWidth: width
    contentHeight: edit.implicitHeight
    clip: true
    boundsBehavior: Flickable.StopAtBounds
    flickableDirection: Flickable.VerticalFlick
    ScrollBar.vertical: ScrollBar {
        policy: field.contentHeight > field.height ? ScrollBar.AsNeeded : ScrollBar.AlwaysOff
    }

    FontMetrics {
        id: metrics
        font: edit.font
    }

    TextEdit {
        id: edit
        objectName: field.identifier
        // A TextEdit is no accessible text field of its own in this Qt.
        Accessible.role: Accessible.EditableText
        Accessible.name: field.placeholder
        Accessible.description: AccessibleIds.of(field.identifier)
        Accessible.editable: true
        Accessible.multiLine: true
        width: field.width
        topPadding: 8
        bottomPadding: 8
        leftPadding: 4
        rightPadding: 4
        textFormat: TextEdit.PlainText
        wrapMode: TextEdit.Wrap
        selectByMouse: true
        persistentSelection: true
        activeFocusOnTab: true
        font.pixelSize: 13
        color: palette.text
        selectionColor: palette.highlight
        selectedTextColor: palette.highlightedText

        Component.onCompleted: {
            field.controller.textEdit = edit;
            if (field.focusOnAppear) {
                Qt.callLater(edit.forceActiveFocus);
            }
        }
        onActiveFocusChanged: field.controller.editing = activeFocus
        onCursorRectangleChanged: {
            const r = cursorRectangle;
            if (r.y < field.contentY) {
                field.contentY = r.y;
            } else if (r.y + r.height + bottomPadding > field.contentY + field.height) {
                field.contentY = Math.max(0, r.y + r.height + bottomPadding - field.height);
            }
        }
        Keys.onPressed: event => field.handleKey(event)
        // The key's edit is in: the value follows at once.
        Keys.onReleased: field.controller.flush()

        Text {
            objectName: "richEditor.placeholder"
            x: edit.leftPadding
            y: edit.topPadding
            visible: edit.length === 0 && field.placeholder.length > 0
            text: field.placeholder
            font: edit.font
            color: palette.placeholderText
        }
    }

    // The context menu: with a selection the Format entries come first.
    TapHandler {
        acceptedButtons: Qt.RightButton
        onTapped: eventPoint => {
            const menu = edit.selectionStart !== edit.selectionEnd ? formatMenu : plainMenu;
            menu.popup();
        }
    }

    Menu {
        id: plainMenu
        objectName: "richEditor.menu"
        MenuItem {
            text: qsTr("Paste")
            onTriggered: field.controller.paste()
        }
    }

    Menu {
        id: formatMenu
        objectName: "richEditor.formatMenu"
        Menu {
            title: qsTr("Format")
            Repeater {
                model: [{ "kind": "bold", "title": qsTr("Bold") },
                        { "kind": "italic", "title": qsTr("Italic") },
                        { "kind": "strike", "title": qsTr("Strikethrough") },
                        { "kind": "spoiler", "title": qsTr("Spoiler") },
                        { "kind": "code", "title": qsTr("Code") }]
                MenuItem {
                    required property var modelData
                    // A mark, not a checkable item: a click must not break the binding.
                    text: (field.controller.selectionTick >= 0 && field.controller.isActive(modelData.kind) ? "\u2713 " : "") + modelData.title
                    onTriggered: field.controller.toggle(modelData.kind)
                }
            }
            MenuItem {
                text: (field.controller.selectionTick >= 0 && field.controller.isActive("link") ? "\u2713 " : "") + qsTr("Link")
                onTriggered: field.openLinkEditor()
            }
        }
        MenuSeparator {}
        MenuItem {
            text: qsTr("Cut")
            onTriggered: edit.cut()
        }
        MenuItem {
            text: qsTr("Copy")
            onTriggered: edit.copy()
        }
        MenuItem {
            text: qsTr("Paste")
            onTriggered: field.controller.paste()
        }
    }

    LinkField {
        id: linkField
        property var range: null
        onDone: address => {
            linkField.close();
            if (address !== null && range !== null) {
                field.controller.setLink(address, range.start, range.length);
            }
            edit.forceActiveFocus();
        }
    }
}
