import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Kandro.Library
import Kandro.Ui

// The emoji tab of the media picker: the recently used emoji (only while the
// search is empty) above the catalogue's result for the search, one grid.
Item {
    id: tab

    property MediaLibraryModel library: null
    signal picked(string emoji)

    readonly property bool showsRecent: library !== null && library.query.length === 0 && library.recentEmoji.length > 0

    objectName: "mediaPicker.emoji"

    component EmojiButton: AbstractButton {
        id: button
        required property string modelData
        objectName: "mediaPicker.emojiButton"
        Accessible.name: modelData
        Accessible.description: AccessibleIds.of(objectName)
        implicitWidth: 34
        implicitHeight: 34
        contentItem: Text {
            text: button.modelData
            textFormat: Text.PlainText
            font.pixelSize: 24
            font.family: tab.library !== null && tab.library.emojiFontFamily !== "" ? tab.library.emojiFontFamily : Qt.application.font.family
            horizontalAlignment: Text.AlignHCenter
            verticalAlignment: Text.AlignVCenter
        }
        onClicked: tab.picked(modelData)
    }

    GridView {
        id: grid
        objectName: "mediaPicker.emojiGrid"
        anchors.fill: parent
        anchors.margins: 8
        clip: true
        // As many columns of at least 34 as fit, 4 apart.
        readonly property int columns: Math.max(1, Math.floor((width + 4) / (34 + 4)))
        cellWidth: width / columns
        cellHeight: 34 + 4
        model: tab.library !== null ? tab.library.emoji : []
        ScrollBar.vertical: ScrollBar {}

        header: Column {
            width: grid.width
            spacing: 6
            visible: tab.showsRecent
            height: visible ? implicitHeight + 6 : 0
            // The header grows and shrinks above the first row: keep it in
            // view once it has its new height.
            onHeightChanged: Qt.callLater(grid.positionViewAtBeginning)
            Label {
                text: qsTr("Recent")
                font.pixelSize: 11
                color: AppPalette.secondaryText
            }
            Flow {
                objectName: "mediaPicker.recent"
                width: parent.width
                spacing: 4
                Repeater {
                    model: tab.showsRecent ? tab.library.recentEmoji : []
                    EmojiButton {
                        objectName: "mediaPicker.recentButton"
                        width: grid.cellWidth - 4
                    }
                }
            }
            Rectangle {
                width: parent.width
                height: 1
                color: AppPalette.gray4
            }
        }

        delegate: Item {
            required property string modelData
            width: grid.cellWidth
            height: grid.cellHeight
            EmojiButton {
                modelData: parent.modelData
                anchors.fill: parent
                anchors.rightMargin: 4
                anchors.bottomMargin: 4
            }
        }
    }
}
