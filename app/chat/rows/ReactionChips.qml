pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import Kandro.MessageRows
import Kandro.Ui

// The reactions under a bubble, in the order they come: the emoji and how many
// reacted with it; the user's own reactions are blue with a white count. A tap
// reacts with the chip's emoji (the host adds or takes back the user's own);
// while the list is selecting, the chips take no taps.
Row {
    id: chips

    // [{emoji, count, mine}]
    property var reactions: []
    property bool isSelecting: false
    // Called with the emoji; null: the chips only show.
    property var reactAction: null

    spacing: 4

    Repeater {
        model: chips.reactions
        delegate: Rectangle {
            id: chip
            required property var modelData
            objectName: "reactionChip." + modelData.emoji
            // A screen reader reads the chip as the emoji and its count.
            Accessible.role: Accessible.Button
            Accessible.name: modelData.emoji + " " + modelData.count
            Accessible.description: AccessibleIds.of(objectName)
            readonly property bool tappable: !chips.isSelecting
            width: chipRow.implicitWidth + 16
            height: chipRow.implicitHeight + 6
            radius: height / 2
            color: modelData.mine ? AppPalette.blue : AppPalette.gray5

            Row {
                id: chipRow
                anchors.centerIn: parent
                spacing: 3

                Label {
                    objectName: "reactionChip.emoji"
                    anchors.verticalCenter: parent.verticalCenter
                    text: chip.modelData.emoji
                    textFormat: Text.PlainText
                    font.pixelSize: 15
                    font.family: RowRules.emojiFamily !== "" ? RowRules.emojiFamily : Qt.application.font.family
                }
                Label {
                    objectName: "reactionChip.count"
                    anchors.verticalCenter: parent.verticalCenter
                    text: String(chip.modelData.count)
                    textFormat: Text.PlainText
                    font.pixelSize: 11
                    color: chip.modelData.mine ? "white" : AppPalette.windowText
                }
            }

            MouseArea {
                objectName: "reactionChip.tapArea"
                anchors.fill: parent
                enabled: chip.tappable
                onClicked: {
                    if (chips.reactAction)
                        chips.reactAction(chip.modelData.emoji);
                }
            }
        }
    }
}
