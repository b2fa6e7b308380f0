pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import Kandro.Ui

// The strip above the composer that lists the messages the next message
// quotes, with the button that drops the quote: a "sender: words" line for
// each of the first three and, for more, how many more there are.
Pane {
    id: bar

    // The lines of the quoted messages, in send order.
    property var lines: []
    // "and N more", or "" when every quoted message has its line.
    property string more: ""

    // The clear button: the next message goes out without the quote.
    signal cleared

    objectName: "chatDetail.quoteBar"
    topPadding: 6
    bottomPadding: 6
    leftPadding: 12
    rightPadding: 6
    background: Rectangle {
        color: AppPalette.gray6
    }

    Row {
        id: content
        width: bar.availableWidth
        spacing: 8

        Text {
            id: mark
            objectName: "chatDetail.quote.mark"
            text: "\u201C"
            color: AppPalette.blue
            font.pixelSize: 22
            font.bold: true
            height: 16
        }

        Column {
            id: lineColumn
            // What is left between the mark and the button.
            width: content.width - mark.width - clear.width - 2 * content.spacing
            spacing: 2

            Repeater {
                model: bar.lines || []
                Text {
                    required property string modelData
                    required property int index
                    objectName: "chatDetail.quote.line." + index
                    Accessible.role: Accessible.StaticText
                    Accessible.name: text
                    Accessible.description: AccessibleIds.of(objectName)
                    width: lineColumn.width
                    text: modelData
                    textFormat: Text.PlainText
                    elide: Text.ElideRight
                    maximumLineCount: 1
                    font.pixelSize: 12
                    color: AppPalette.windowText
                }
            }

            Text {
                objectName: "chatDetail.quote.more"
                Accessible.role: Accessible.StaticText
                Accessible.name: text
                Accessible.description: AccessibleIds.of(objectName)
                visible: bar.more !== ""
                width: lineColumn.width
                text: bar.more
                textFormat: Text.PlainText
                elide: Text.ElideRight
                maximumLineCount: 1
                font.pixelSize: 11
                color: AppPalette.secondaryText
            }
        }

        ToolButton {
            id: clear
            objectName: "chatDetail.quote.clear"
            Accessible.name: qsTr("Remove Quote")
            Accessible.description: AccessibleIds.of(objectName)
            text: "\u2715"
            palette.buttonText: AppPalette.secondaryText
            onClicked: bar.cleared()
        }
    }
}
