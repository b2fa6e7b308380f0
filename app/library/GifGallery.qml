import QtQuick
import QtQuick.Controls
import QtMultimedia
import Kandro.Video
import Kandro.Library
import Kandro.MediaView
import Kandro.Ui

// The grid of the user's GIF library: saved GIFs, then those received in
// chats, narrowed by the library model's search. Each cell shows a still
// poster and plays the GIF, or loops the short clip sent as one, over it.
// The posters come from the media image provider, which the host installs
// on its engine. A click hands the file to the owner; the item menu copies
// it, edits its caption, saves a received GIF, forwards it (when the owner
// can) or deletes it.
Item {
    id: gallery

    property MediaLibraryModel library: null
    // The owner takes forwarded GIFs: the menu offers "Forward".
    property bool canForward: false

    signal picked(string url)
    signal forwardRequested(string url)

    objectName: "gifGallery"
    Component.onCompleted: if (library !== null) library.reloadGifs()

    GridView {
        id: grid
        objectName: "gifGallery.grid"
        anchors.fill: parent
        anchors.margins: 8
        clip: true
        // As many columns of at least 96 as fit, 6 apart.
        readonly property int columns: Math.max(1, Math.floor((width + 6) / (96 + 6)))
        cellWidth: width / columns
        cellHeight: 96 + 6
        model: gallery.library !== null ? gallery.library.gifs : []
        ScrollBar.vertical: ScrollBar {}

        delegate: Item {
            id: cell
            required property string modelData
            readonly property string path: gallery.library !== null ? gallery.library.localPath(modelData) : ""
            // Any other extension is a short clip sent as a GIF.
            readonly property bool isGif: path.toLowerCase().endsWith(".gif")
            width: grid.cellWidth
            height: grid.cellHeight
            objectName: "gifGallery.cell"

            Rectangle {
                anchors.fill: parent
                anchors.rightMargin: 6
                anchors.bottomMargin: 6
                radius: 8
                color: AppPalette.gray5
                clip: true

                // The still poster within 240 px, decoded off the GUI
                // thread; the player draws over it once it has a frame.
                Image {
                    objectName: "gifGallery.poster"
                    anchors.fill: parent
                    source: cell.path !== "" ? MediaRules.source(cell.isGif ? "bubble" : "poster", cell.path) : ""
                    sourceSize.width: 240
                    sourceSize.height: 240
                    fillMode: Image.PreserveAspectCrop
                    asynchronous: true
                    cache: false
                }
                AnimatedImage {
                    objectName: "gifGallery.animation"
                    anchors.fill: parent
                    visible: cell.isGif
                    source: cell.isGif ? cell.modelData : ""
                    fillMode: Image.PreserveAspectCrop
                    asynchronous: true
                    cache: false
                    playing: visible && cell.visible
                }
                Loader {
                    anchors.fill: parent
                    active: !cell.isGif && cell.path !== ""
                    sourceComponent: Item {
                        VideoPicture {
                            id: clipOutput
                            objectName: "gifGallery.clip"
                            anchors.fill: parent
                            fillMode: VideoPicture.PreserveAspectCrop
                        }
                        ClipPlayer {
                            objectName: "gifGallery.clipPlayer"
                            path: cell.path
                            frameCache: MediaViewServices.clipFrames
                            videoSink: clipOutput.videoSink
                            always: false
                            active: Qt.application.state !== Qt.ApplicationHidden
                            lowPower: MediaRules.lowPower
                        }
                    }
                }
            }
            MouseArea {
                anchors.fill: parent
                acceptedButtons: Qt.LeftButton | Qt.RightButton
                onClicked: mouse => {
                    if (mouse.button === Qt.RightButton)
                        itemMenu.openFor(cell.modelData);
                    else
                        gallery.picked(cell.modelData);
                }
            }
        }
    }

    Label {
        objectName: "gifGallery.empty"
        anchors.centerIn: parent
        visible: grid.count === 0
        text: qsTr("No GIFs yet")
        font.pixelSize: 13
        color: AppPalette.secondaryText
    }

    Menu {
        id: itemMenu
        objectName: "gifGallery.menu"
        property string url: ""
        function openFor(fileUrl) {
            url = fileUrl;
            saveItem.visible = gallery.library !== null && !gallery.library.isSavedGif(fileUrl);
            popup();
        }
        MenuItem {
            objectName: "gifGallery.copy"
            text: qsTr("Copy")
            onTriggered: gallery.library.copyFile(itemMenu.url)
        }
        MenuItem {
            objectName: "gifGallery.editCaption"
            text: qsTr("Edit Caption")
            onTriggered: captionEditor.edit(itemMenu.url)
        }
        MenuItem {
            id: saveItem
            objectName: "gifGallery.save"
            text: qsTr("Save to GIFs")
            height: visible ? implicitHeight : 0
            onTriggered: gallery.library.saveGif(itemMenu.url)
        }
        MenuItem {
            objectName: "gifGallery.forward"
            text: qsTr("Forward")
            visible: gallery.canForward
            height: visible ? implicitHeight : 0
            onTriggered: gallery.forwardRequested(itemMenu.url)
        }
        MenuItem {
            objectName: "gifGallery.delete"
            text: qsTr("Delete")
            palette.windowText: AppPalette.red
            onTriggered: gallery.library.removeGif(itemMenu.url)
        }
    }

    GifGalleryCaptionEditor {
        id: captionEditor
        library: gallery.library
    }
}
