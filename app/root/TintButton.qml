pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import Kandro.Root
import Kandro.Ui

// A borderless button whose label is blue, or red when destructive, dimmed
// while pressed (0.5) or disabled (0.4).
AbstractButton {
    id: button

    property bool destructive: false

    padding: 4
    opacity: AppPalette.tintOpacity(pressed, enabled)
    contentItem: Label {
        text: button.text
        color: button.destructive ? AppPalette.red : AppPalette.blue
    }
    background: Item {}
}
