import QtQuick
import QtQuick.Templates as T
import Kandro.Ui

// A frame around a default (highlighted) button that has the keyboard focus.
// The style outlines a highlighted button the same way with and without the
// focus, so Tab onto a dialog's default button showed nothing; this ring
// makes that focus as visible as on any other button. One per window: it
// follows the window's focus and stands inside the focused button, a little
// outside its edge.
FocusFrame {
    id: ring

    // The window whose focus it shows (a Window or a QQuickView).
    required property var window

    readonly property Item target: {
        const item = window ? window.activeFocusItem : null;
        return item instanceof T.Button && item.highlighted && item.visualFocus ? item : null;
    }

    objectName: "focusRing"
    parent: target
    visible: target !== null
    anchors.margins: -3
    z: 100
    radius: 5
}
