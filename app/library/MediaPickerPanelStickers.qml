pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import Kandro.Library
import Kandro.Ui

// The stickers tab of the media picker: saved and received stickers, newest
// first, narrowed by the search; a click picks, the menu edits the caption.
Item {
    id: tab

    property MediaLibraryModel library: null
    signal picked(string url)

    objectName: "mediaPicker.stickers"

    GridView {
        id: grid
        objectName: "mediaPicker.stickerGrid"
        anchors.fill: parent
        anchors.margins: 8
        clip: true
        // As many columns of at least 80 as fit, 8 apart.
        readonly property int columns: Math.max(1, Math.floor((width + 8) / (80 + 8)))
        cellWidth: width / columns
        cellHeight: 80 + 8
        model: tab.library !== null ? tab.library.stickers : []
        ScrollBar.vertical: ScrollBar {}

        delegate: Item {
            id: cell
            required property string modelData
            objectName: "mediaPicker.sticker"
            width: grid.cellWidth
            height: grid.cellHeight

            Image {
                anchors.fill: parent
                anchors.rightMargin: 8
                anchors.bottomMargin: 8
                source: cell.modelData
                sourceSize.width: 240
                sourceSize.height: 240
                fillMode: Image.PreserveAspectFit
                asynchronous: true
            }
            // The whole cell takes clicks, also while the picture loads.
            MouseArea {
                anchors.fill: parent
                acceptedButtons: Qt.LeftButton | Qt.RightButton
                onClicked: mouse => {
                    if (mouse.button === Qt.RightButton) {
                        stickerMenu.url = cell.modelData;
                        stickerMenu.popup();
                    } else {
                        tab.picked(cell.modelData);
                    }
                }
            }
        }
    }

    Label {
        objectName: "mediaPicker.noStickers"
        anchors.centerIn: parent
        visible: tab.library !== null && tab.library.stickerCount === 0
        text: qsTr("No stickers yet")
        font.pixelSize: 13
        color: AppPalette.secondaryText
    }

    Menu {
        id: stickerMenu
        property string url: ""
        MenuItem {
            objectName: "mediaPicker.stickerCaption"
            text: qsTr("Edit Caption")
            onTriggered: captionEditor.edit(stickerMenu.url)
        }
    }

    GifGalleryCaptionEditor {
        id: captionEditor
        library: tab.library
    }
}
