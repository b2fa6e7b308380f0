pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Kandro.Editor

// The rich-text editor that screens embed: the format bar (with `showsBar`)
// over the editing field. The screen pushes its value with `setValue()` and
// takes the user's edits from `valueEdited`; the editor loads a pushed value
// only when it is not the echo of its own edit.
ColumnLayout {
    id: editor

    property string placeholder
    property bool focusOnAppear: false
    property int maxLines: 14
    property string identifier: "richEditor.text"
    property bool showsBar: true
    property bool submitOnReturn: false
    property var attachAction: null
    property var pollAction: null
    // A GIF or sticker picked from the bar's emoji popover (a local path);
    // without one the popover offers no such tab.
    property var gifAction: null
    property var stickerAction: null
    // The bar's emoji button (a screen with its own may leave it out).
    property bool barEmoji: true
    // Keys typed while a list or button of the window has the focus come to
    // the editor (and Up on a blank editor emits `emptyUp`).
    property bool monitorsWindowKeys: false
    readonly property alias controller: editorController
    readonly property alias area: field.edit
    readonly property bool fieldFocused: field.edit.activeFocus

    signal valueEdited(string text, var entities)
    signal submitted
    signal emptyUp
    signal escapePressed
    signal pastedImages(var images)
    signal pastedFiles(var urls)

    function setValue(text, entities) {
        editorController.setValue(text, entities);
    }
    function forceFieldFocus() {
        field.edit.forceActiveFocus();
    }

    spacing: 0

    EditorController {
        id: editorController
        onEdited: (text, entities) => editor.valueEdited(text, entities)
        onPastedImages: images => editor.pastedImages(images)
        onPastedFiles: urls => editor.pastedFiles(urls)
    }

    WindowKeyMonitor {
        field: field.edit
        controller: editorController
        active: editor.monitorsWindowKeys
        onEmptyUp: editor.emptyUp()
    }

    FormatBar {
        objectName: "richEditor.bar"
        visible: editor.showsBar
        Layout.fillWidth: true
        Layout.topMargin: 4
        Layout.bottomMargin: 4
        controller: editorController
        attachAction: editor.attachAction
        pollAction: editor.pollAction
        gifAction: editor.gifAction
        stickerAction: editor.stickerAction
        showsEmoji: editor.barEmoji
        onLinkRequested: field.openLinkEditor()
    }

    Rectangle {
        visible: editor.showsBar
        Layout.fillWidth: true
        implicitHeight: 1
        color: palette.mid
    }

    RichTextField {
        id: field
        Layout.fillWidth: true
        controller: editorController
        placeholder: editor.placeholder
        focusOnAppear: editor.focusOnAppear
        maxLines: editor.maxLines
        identifier: editor.identifier
        submitOnReturn: editor.submitOnReturn
        onSubmitted: editor.submitted()
        onEmptyUp: editor.emptyUp()
        onEscapePressed: editor.escapePressed()
    }
}
