import QtQuick
import QtQuick.Controls
import Kandro.Ui

// The reactions under a bubble, in the order they come: the emoji and how many
// reacted with it; the user's own reactions are tinted.
Row {
    id: chips

    // [{emoji, count, mine}]
    property var reactions: []

    spacing: 4

    Repeater {
        model: chips.reactions
        delegate: Rectangle {
            required property var modelData
            objectName: "reactionChip." + modelData.emoji
            width: chipLabel.implicitWidth + 12
            height: chipLabel.implicitHeight + 4
            radius: height / 2
            color: modelData.mine ? Qt.rgba(AppPalette.blue.r, AppPalette.blue.g, AppPalette.blue.b, 0.15) : AppPalette.gray5

            Label {
                id: chipLabel
                anchors.centerIn: parent
                text: modelData.emoji + " " + modelData.count
                textFormat: Text.PlainText
                font.pixelSize: 12
            }
        }
    }
}
