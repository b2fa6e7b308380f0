pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls

// The title bar of an alert (a `Dialog` with a wrapped message), drawn like
// the style's own: `header: AlertTitle { dialog: theAlert }`. Its height is
// pinned to its text: the style's elided title re-measured itself while the
// alert's width settled (a window laid out for the first time), and the
// alert's height went round in a binding loop.
Label {
    id: titleBar

    required property Dialog dialog

    height: implicitHeight
    text: dialog.title
    visible: dialog.title !== ""
    elide: Label.ElideRight
    font.bold: true
    padding: 6
    background: Rectangle {
        x: 1
        y: 1
        width: parent.width - 2
        height: parent.height - 1
        color: titleBar.dialog.palette.window
        radius: 2
    }
}
