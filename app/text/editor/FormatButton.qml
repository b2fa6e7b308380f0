pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls

// One icon button of the format bar: white on blue while its kind is on at
// the selection, blue on clear otherwise. It never takes the keyboard focus,
// so the text keeps its selection.
AbstractButton {
    id: button

    property string glyph
    property bool active: false
    property string help

    implicitWidth: 28
    implicitHeight: 24
    focusPolicy: Qt.NoFocus
    hoverEnabled: true
    Accessible.name: help
    ToolTip.visible: hovered && help.length > 0
    ToolTip.text: help
    ToolTip.delay: 600

    background: Rectangle {
        radius: 6
        color: button.active ? "#007AFF" : "transparent"
    }
    contentItem: Text {
        text: button.glyph
        color: button.active ? "white" : "#007AFF"
        font.pixelSize: 13
        font.bold: button.glyph === "B"
        font.italic: button.glyph === "I"
        font.strikeout: button.glyph === "S"
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
    }
}
