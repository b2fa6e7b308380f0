import QtQuick
import QtQuick.Controls

// A multi-line field framed like the single-line fields beside it: the
// style's text area draws no frame and vanishes into the page behind it.
TextArea {
    id: area
    // The single-line fields' inset, so that the texts of both line up.
    padding: 4
    leftPadding: 4
    background: Rectangle {
        radius: 2
        color: area.palette.base
        border.color: area.activeFocus ? area.palette.highlight : area.palette.mid
    }
}
