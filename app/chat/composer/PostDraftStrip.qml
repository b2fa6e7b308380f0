pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import Kandro.Ui

// The attachments of a message or post being written, as one scrolling row
// of small square thumbnails. The strip owns no list: it shows `files` (maps
// with id, url, isVideo, spoiler, canCrop and source, the thumbnail's image)
// and reports every action with the index of the draft concerned; the host
// changes its list and hands over the new one. Without `offersSpoiler` a
// click on a picture asks to crop it; with it the click opens the menu.
Control {
    id: strip

    property var files: []
    property bool offersSpoiler: true

    signal cropRequested(int index)
    signal spoilerRequested(int index)
    signal removeRequested(int index)

    objectName: "chatDetail.postDraft"
    implicitHeight: 72
    leftPadding: 12
    rightPadding: 12
    // The pictures stand 8 below the top; the corner buttons reach 6 above
    // them, inside the scrolling row, which clips what leaves it.
    topPadding: 2
    bottomPadding: 8
    background: Rectangle {
        color: strip.palette.window
    }

    contentItem: Flickable {
        clip: true
        contentWidth: cells.width + 6
        contentHeight: height
        flickableDirection: Flickable.HorizontalFlick
        boundsBehavior: Flickable.StopAtBounds

        Row {
            id: cells
            spacing: 8
            topPadding: 0
            anchors.verticalCenter: parent.verticalCenter

            Repeater {
                model: strip.files
                delegate: Item {
                    id: cell
                    required property var modelData
                    required property int index
                    objectName: "chatDetail.postDraft.cell." + index
                    width: 62
                    height: 62

                    Rectangle {
                        id: square
                        objectName: "chatDetail.postDraft.picture"
                        width: 56
                        height: 56
                        y: 6
                        radius: 8
                        color: AppPalette.gray4
                        clip: true

                        DraftThumbnail {
                            anchors.fill: parent
                            source: cell.modelData.source
                            spoiler: cell.modelData.spoiler
                            decodeSize: 160
                            fill: true
                        }
                        Label {
                            objectName: "chatDetail.postDraft.badge"
                            readonly property string kind: cell.modelData.spoiler ? "spoiler" : cell.modelData.isVideo ? "video" : cell.modelData.canCrop ? "crop" : ""
                            visible: kind !== ""
                            anchors.centerIn: kind === "crop" ? undefined : parent
                            anchors.left: kind === "crop" ? parent.left : undefined
                            anchors.bottom: kind === "crop" ? parent.bottom : undefined
                            anchors.margins: 4
                            padding: kind === "crop" ? 3 : 0
                            color: "white"
                            font.pointSize: kind === "crop" ? 7 : 10
                            text: kind === "spoiler" ? "\u25CC" : kind === "video" ? "\u25B6" : "\u2702"
                            background: Rectangle {
                                visible: parent.kind === "crop"
                                radius: width / 2
                                color: Qt.rgba(0, 0, 0, 0.5)
                            }
                        }
                        MouseArea {
                            objectName: strip.offersSpoiler ? "chatDetail.postDraft.menu" : "chatDetail.postDraft.crop"
                            anchors.fill: parent
                            onClicked: {
                                // Beside its picture, wherever the pointer is.
                                if (strip.offersSpoiler)
                                    menu.popup(square, 0, square.height + 4);
                                else if (cell.modelData.canCrop)
                                    strip.cropRequested(cell.index);
                            }
                        }
                        Menu {
                            id: menu
                            objectName: "chatDetail.postDraft.menu." + cell.index
                            MenuItem {
                                objectName: "chatDetail.postDraft.menu.crop"
                                text: qsTr("Crop")
                                visible: cell.modelData.canCrop
                                height: visible ? implicitHeight : 0
                                onTriggered: strip.cropRequested(cell.index)
                            }
                            MenuItem {
                                objectName: "chatDetail.postDraft.menu.spoiler"
                                text: cell.modelData.spoiler ? qsTr("Show without a spoiler") : qsTr("Hide under a spoiler")
                                onTriggered: strip.spoilerRequested(cell.index)
                            }
                            MenuItem {
                                objectName: "chatDetail.postDraft.menu.remove"
                                text: qsTr("Remove")
                                onTriggered: strip.removeRequested(cell.index)
                            }
                        }
                    }
                    // Overlaps the picture's top-trailing corner.
                    ToolButton {
                        objectName: "chatDetail.postDraft.remove"
                        x: square.width - width + 6
                        y: square.y - 6
                        z: 1
                        implicitWidth: 20
                        implicitHeight: 20
                        padding: 0
                        text: "\u2715"
                        font.pointSize: 7
                        palette.buttonText: "white"
                        background: Rectangle {
                            radius: 10
                            color: Qt.rgba(0, 0, 0, 0.6)
                        }
                        onClicked: strip.removeRequested(cell.index)
                    }
                }
            }
        }
    }
}
