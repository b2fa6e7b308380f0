import QtQuick
import Kandro.Ui

// The frame around the item the keyboard is on (a row, a tile): it fills
// its parent, above the parent's content. Its owner shows it while it has
// the active focus.
Rectangle {
    anchors.fill: parent
    z: 1
    color: "transparent"
    radius: 4
    border.width: 2
    border.color: AppPalette.blue
}
