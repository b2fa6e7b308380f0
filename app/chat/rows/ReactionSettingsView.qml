pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Kandro.MessageRows
import Kandro.Ui

// The default reaction page: the quick-reaction panel with the default
// marked, then the button for any other emoji. Choosing a row makes it the
// default; a row's Delete takes its emoji out of the panel (never the default,
// never the last entry). "Other Emoji…" opens the emoji sheet, whose pick
// goes to `pickOther` (`otherRequested` tells the host).
Pane {
    id: page

    readonly property alias model: settings

    signal otherRequested

    function pickOther(emoji) {
        settings.pickOther(emoji);
    }

    objectName: "reactions.page"

    ReactionSettingsModel {
        id: settings
    }

    ReactionEmojiSheet {
        id: otherSheet
        onPicked: emoji => page.pickOther(emoji)
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 6

        Label {
            text: RowTexts.text("Default Reaction")
            font.bold: true
        }

        // The rows come and go with the shown emojis, so they stand in a Column:
        // a Quick layout keeps a removed row in its arrangement until its next
        // polish and can arrange it again before that, already deleted.
        Column {
            id: emojiRows
            objectName: "reactions.default.rows"
            Layout.fillWidth: true
            visible: emojiRepeater.count > 0
            spacing: 6
            Repeater {
                id: emojiRepeater
                model: settings.shownEmojis
                delegate: RowLayout {
                    id: emojiRow
                    required property string modelData
                    objectName: "reactions.default." + modelData
                    width: emojiRows.width

                    ListRow {
                        objectName: "reactions.default.choose"
                        Layout.fillWidth: true
                        text: emojiRow.modelData
                        font.pixelSize: 22
                        font.family: RowRules.emojiFamily !== "" ? RowRules.emojiFamily : Qt.application.font.family
                        onClicked: settings.choose(emojiRow.modelData)
                    }
                    Label {
                        objectName: "reactions.default.checkmark"
                        visible: settings.defaultReaction === emojiRow.modelData
                        text: "\u2713"
                        font.bold: true
                        color: AppPalette.blue
                    }
                    Button {
                        objectName: "reactions.default.delete"
                        // The properties read make the binding follow the page.
                        visible: settings.panel.length >= 2 && settings.defaultReaction !== emojiRow.modelData && settings.canRemove(emojiRow.modelData)
                        text: RowTexts.text("Delete")
                        onClicked: settings.remove(emojiRow.modelData)
                    }
                }
            }
        }

        Button {
            objectName: "reactions.default.other"
            text: RowTexts.text("Other Emoji\u2026")
            onClicked: {
                otherSheet.open();
                page.otherRequested();
            }
        }

        Label {
            Layout.fillWidth: true
            wrapMode: Text.Wrap
            color: AppPalette.secondaryText
            text: RowTexts.text("A double-click on a message puts this reaction; a second double-click takes it back.")
        }

        Item {
            Layout.fillHeight: true
        }
    }
}
