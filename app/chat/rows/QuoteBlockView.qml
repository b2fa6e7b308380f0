import QtQuick
import Kandro.MediaView
import Kandro.MessageRows
import Kandro.Ui

// The block inside a bubble that shows what a message quotes: one row per
// quoted message with its accent bar, its sender (the user's own as "You", a
// peer's quote that could not be checked marked so), a small copy of a
// quoted picture or video, the quotes of that message nested inside, and its
// words in at most three lines.
Rectangle {
    id: block

    // The quoted messages as the row map gives them: {messageId, sender,
    // fromSelf, text, verified, nested, picture}.
    property var items: []
    // The widest the block may grow; longer words wrap.
    property real maxWidth: 300
    // Nesting level: 0 for a message's own quotes. Rows below level 3 show
    // no further quotes inside.
    property int depth: 0
    // Takes the wire id of a tapped quoted message; null: taps do nothing.
    property var tapAction: null

    readonly property real inset: 6

    implicitWidth: Math.min(column.implicitWidth, maxWidth - 2 * inset) + 2 * inset
    implicitHeight: column.implicitHeight + 2 * inset
    radius: 8
    color: Qt.rgba(AppPalette.blue.r, AppPalette.blue.g, AppPalette.blue.b, 0.08)

    Column {
        id: column
        x: block.inset
        y: block.inset
        spacing: 4

        Repeater {
            model: block.items || []

            // One quoted message.
            Item {
                id: quoteRow

                required property var modelData
                readonly property var nestedItems: block.depth <= 3 && modelData.nested ? modelData.nested : []
                readonly property var picture: modelData.picture || null
                // Where the words start: after the bar, and the picture when
                // there is one.
                readonly property real textX: picture ? 59 : 9
                // What the words may take across: the block less its bar.
                readonly property real textWidth: block.maxWidth - 2 * block.inset - textX

                objectName: "quote.item." + (modelData.messageId || "")
                implicitWidth: textX + Math.max(senderLine.implicitWidth, quoteWords.implicitWidth, nestedLoader.item ? nestedLoader.implicitWidth : 0)
                width: Math.min(implicitWidth, block.maxWidth - 2 * block.inset)
                height: Math.max(texts.implicitHeight, picture ? 44 : 0)

                // The whole row takes the tap, its gaps included; a nested
                // row lies above and takes taps on itself.
                MouseArea {
                    anchors.fill: parent
                    enabled: block.tapAction !== null && (quoteRow.modelData.messageId || "") !== ""
                    onClicked: block.tapAction(String(quoteRow.modelData.messageId || ""))
                }

                Rectangle {
                    width: 3
                    height: parent.height
                    radius: 1.5
                    color: AppPalette.blue
                }

                Rectangle {
                    objectName: "quote.picture"
                    visible: quoteRow.picture !== null
                    x: 9
                    anchors.verticalCenter: parent.verticalCenter
                    width: 44
                    height: 44
                    radius: 5
                    clip: true
                    color: AppPalette.dark ? "#3a3a3c" : "#d1d1d6"

                    Loader {
                        anchors.fill: parent
                        active: quoteRow.picture !== null
                        sourceComponent: MediaPicture {
                            type: quoteRow.picture.type
                            presentPath: MediaRules.resolvedPath(quoteRow.picture.localPath)
                            thumb: quoteRow.picture.thumb
                        }
                    }
                }

                Column {
                    id: texts
                    x: quoteRow.textX
                    anchors.verticalCenter: parent.verticalCenter
                    width: parent.width - quoteRow.textX
                    spacing: 1

                    Text {
                        id: senderLine
                        objectName: "quote.sender"
                        Accessible.role: Accessible.StaticText
                        Accessible.name: text
                        Accessible.description: AccessibleIds.of(objectName)
                        width: Math.min(implicitWidth, quoteRow.textWidth)
                        text: (quoteRow.modelData.verified === false ? RowTexts.text("Unverified") + " \u00B7 " : "") + (quoteRow.modelData.fromSelf === true ? RowTexts.text("You") : (quoteRow.modelData.sender || ""))
                        textFormat: Text.PlainText
                        elide: Text.ElideRight
                        maximumLineCount: 1
                        font.pixelSize: 11
                        font.bold: true
                        color: AppPalette.blue
                    }

                    Loader {
                        id: nestedLoader
                        objectName: "quote.nested"
                        active: quoteRow.nestedItems.length > 0
                        visible: active
                        // A view cannot hold itself by name: the nested block
                        // is loaded from this file.
                        source: active ? Qt.resolvedUrl("QuoteBlockView.qml") : ""
                        onLoaded: {
                            item.items = Qt.binding(() => quoteRow.nestedItems);
                            item.depth = Qt.binding(() => block.depth + 1);
                            item.maxWidth = Qt.binding(() => quoteRow.textWidth);
                            item.tapAction = Qt.binding(() => block.tapAction);
                        }
                    }

                    Text {
                        id: quoteWords
                        objectName: "quote.text"
                        Accessible.role: Accessible.StaticText
                        Accessible.name: text
                        Accessible.description: AccessibleIds.of(objectName)
                        width: Math.min(implicitWidth, quoteRow.textWidth)
                        text: quoteRow.modelData.text || ""
                        textFormat: Text.PlainText
                        wrapMode: Text.Wrap
                        elide: Text.ElideRight
                        maximumLineCount: 3
                        font.pixelSize: 11
                        color: AppPalette.secondaryText
                    }
                }
            }
        }
    }
}
