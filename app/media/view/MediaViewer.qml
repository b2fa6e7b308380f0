import QtQuick
import QtQuick.Controls
import QtMultimedia
import Kandro.Video
import Kandro.MediaView
import Kandro.Ui

// One stored media file over the whole window on a dark backdrop: a picture
// to zoom (1 to 4 times) and turn, an animation, a looping clip or a film
// with its controls; a close button and a bar of Rotate, Zoom Out, Zoom In,
// Copy, Save As… and Open. Esc, the close button, the backdrop, a click on
// an animation and a click beside the unzoomed picture all close it.
Item {
    id: viewer

    required property string path
    property bool isVideo: false
    property bool loops: false
    // Clockwise quarter turns the user gave the picture.
    property int quarterTurns: 0
    property real zoom: 1

    signal closeRequested

    readonly property bool oddTurn: (((quarterTurns % 4) + 4) % 4) % 2 === 1
    readonly property bool isGifFile: path.toLowerCase().endsWith(".gif")

    function close() {
        closeRequested();
    }
    function rotate() {
        quarterTurns += 1;
        // A new picture on show starts unzoomed.
        zoom = 1;
    }
    function zoomBy(factor) {
        if (!pictureArea.visible || picture.status !== Image.Ready)
            return;
        const centre = Qt.point(flick.contentX + flick.width / 2, flick.contentY + flick.height / 2);
        setZoom(MediaRules.zoomedBy(zoom, factor), centre);
    }
    // Zooms keeping the content point `at` where it is on screen.
    function setZoom(target, at) {
        const rx = flick.contentWidth > 0 ? at.x / flick.contentWidth : 0.5;
        const ry = flick.contentHeight > 0 ? at.y / flick.contentHeight : 0.5;
        const sx = at.x - flick.contentX;
        const sy = at.y - flick.contentY;
        zoom = target;
        flick.contentX = Math.max(0, Math.min(flick.contentWidth - flick.width, rx * flick.contentWidth - sx));
        flick.contentY = Math.max(0, Math.min(flick.contentHeight - flick.height, ry * flick.contentHeight - sy));
    }

    objectName: "mediaViewer"

    ViewerActions {
        id: actions
        path: viewer.path
        isVideo: viewer.isVideo
        quarterTurns: viewer.quarterTurns
    }

    Rectangle {
        objectName: "mediaViewer.backdrop"
        anchors.fill: parent
        color: Qt.rgba(0, 0, 0, 0.82)
        MouseArea {
            anchors.fill: parent
            onClicked: viewer.close()
        }
    }

    Shortcut {
        sequences: [StandardKey.Cancel]
        onActivated: viewer.close()
    }

    // Animations: a GIF file plays as itself, any other looping file as a
    // silent clip; a click on either closes the viewer.
    Item {
        objectName: "mediaViewer.animation"
        anchors.fill: parent
        anchors.margins: 24
        visible: viewer.loops
        AnimatedImage {
            anchors.fill: parent
            visible: viewer.loops && viewer.isGifFile
            source: visible ? "file://" + viewer.path : ""
            fillMode: Image.PreserveAspectFit
            playing: visible
        }
        Loader {
            anchors.fill: parent
            active: viewer.loops && !viewer.isGifFile
            sourceComponent: Item {
                VideoPicture {
                    id: clipOutput
                    anchors.fill: parent
                    fillMode: VideoPicture.PreserveAspectFit
                }
                ClipPlayer {
                    path: viewer.path
                    frameCache: MediaViewServices.clipFrames
                    always: true
                    videoSink: clipOutput.videoSink
                    active: Qt.application.state !== Qt.ApplicationHidden
                }
            }
        }
        MouseArea {
            anchors.fill: parent
            onClicked: viewer.close()
        }
    }

    // A film, played once with its controls; paused when the viewer goes.
    Loader {
        objectName: "mediaViewer.video"
        anchors.fill: parent
        anchors.margins: 40
        active: viewer.isVideo && !viewer.loops
        sourceComponent: Item {
            MediaPlayer {
                id: player
                source: "file://" + viewer.path
                videoOutput: output
                audioOutput: AudioOutput {}
                Component.onCompleted: play()
                Component.onDestruction: pause()
            }
            VideoPicture {
                id: output
                anchors.fill: parent
                fillMode: VideoPicture.PreserveAspectFit
            }
            MouseArea {
                anchors.fill: parent
                onClicked: player.playbackState === MediaPlayer.PlayingState ? player.pause() : player.play()
            }
        }
    }

    // A picture: fitted unzoomed, enlarged within a flickable area.
    Item {
        id: pictureArea
        objectName: "mediaViewer.pictureArea"
        anchors.fill: parent
        anchors.leftMargin: 24
        anchors.rightMargin: 24
        anchors.topMargin: 24
        anchors.bottomMargin: 72
        visible: !viewer.loops && !viewer.isVideo

        // The picture's own size, turned.
        readonly property real turnedWidth: viewer.oddTurn ? picture.implicitHeight : picture.implicitWidth
        readonly property real turnedHeight: viewer.oddTurn ? picture.implicitWidth : picture.implicitHeight
        readonly property real fit: turnedWidth > 0 && turnedHeight > 0 ? Math.min(width / turnedWidth, height / turnedHeight) : 1
        readonly property real shownWidth: turnedWidth * fit * viewer.zoom
        readonly property real shownHeight: turnedHeight * fit * viewer.zoom

        Flickable {
            id: flick
            objectName: "mediaViewer.flick"
            anchors.fill: parent
            contentWidth: Math.max(width, pictureArea.shownWidth)
            contentHeight: Math.max(height, pictureArea.shownHeight)
            interactive: viewer.zoom > 1
            clip: true
            boundsBehavior: Flickable.StopAtBounds

            Item {
                id: pictureBox
                objectName: "mediaViewer.pictureBox"
                width: pictureArea.shownWidth
                height: pictureArea.shownHeight
                x: (flick.contentWidth - width) / 2
                y: (flick.contentHeight - height) / 2

                Image {
                    id: picture
                    objectName: "mediaViewer.picture"
                    anchors.centerIn: parent
                    width: viewer.oddTurn ? parent.height : parent.width
                    height: viewer.oddTurn ? parent.width : parent.height
                    rotation: 90 * viewer.quarterTurns
                    asynchronous: true
                    cache: false
                    smooth: true
                    mipmap: true
                    source: pictureArea.visible ? MediaRules.source("viewer", viewer.path) : ""
                }
            }

            // At 1.0 a click beside the picture closes the viewer; a double
            // click zooms to 2.5 around it, or back to 1.
            MouseArea {
                width: flick.contentWidth
                height: flick.contentHeight
                onClicked: mouse => {
                    if (viewer.zoom !== 1)
                        return;
                    const p = mapToItem(pictureBox, mouse.x, mouse.y);
                    if (p.x < 0 || p.y < 0 || p.x > pictureBox.width || p.y > pictureBox.height)
                        viewer.close();
                }
                onDoubleClicked: mouse => viewer.setZoom(MediaRules.doubleClickZoom(viewer.zoom), Qt.point(mouse.x, mouse.y))
            }
        }

        // A pinch on the touchpad magnifies between 1 and 4 times around the
        // point between the fingers.
        PinchHandler {
            objectName: "mediaViewer.pinch"
            target: null
            property real startZoom: 1
            onActiveChanged: startZoom = viewer.zoom
            onActiveScaleChanged: {
                if (!active || picture.status !== Image.Ready)
                    return;
                const at = flick.contentItem.mapFromItem(pictureArea, centroid.position.x, centroid.position.y);
                viewer.setZoom(MediaRules.zoomedBy(startZoom, activeScale), at);
            }
        }
    }

    // The close button in the top trailing corner.
    RoundButton {
        objectName: "mediaViewer.close"
        Accessible.name: qsTr("Close")
        Accessible.description: AccessibleIds.of(objectName)
        anchors.top: parent.top
        anchors.right: parent.right
        anchors.margins: 12
        width: 40
        height: 40
        flat: true
        background: Rectangle {
            radius: 20
            color: Qt.rgba(0, 0, 0, 0.5)
        }
        contentItem: Text {
            text: "\u2715"
            color: "white"
            font.pixelSize: 17
            font.bold: true
            horizontalAlignment: Text.AlignHCenter
            verticalAlignment: Text.AlignVCenter
        }
        onClicked: viewer.close()
    }

    // The bar of actions.
    Rectangle {
        objectName: "mediaViewer.bar"
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 18
        width: bar.implicitWidth + 20
        height: bar.implicitHeight + 12
        radius: height / 2
        color: Qt.rgba(0, 0, 0, 0.55)

        Row {
            id: bar
            anchors.centerIn: parent
            spacing: 4

            Repeater {
                model: [
                    {
                        "id": "mediaViewer.rotate",
                        "label": qsTr("Rotate"),
                        "glyph": "\u21BB",
                        "shown": !viewer.isVideo
                    },
                    {
                        "id": "mediaViewer.zoomOut",
                        "label": qsTr("Zoom Out"),
                        "glyph": "\u2212",
                        "shown": !viewer.isVideo
                    },
                    {
                        "id": "mediaViewer.zoomIn",
                        "label": qsTr("Zoom In"),
                        "glyph": "+",
                        "shown": !viewer.isVideo
                    },
                    {
                        "id": "mediaViewer.copy",
                        "label": qsTr("Copy"),
                        "glyph": "\u2750",
                        "shown": true
                    },
                    {
                        "id": "mediaViewer.save",
                        "label": qsTr("Save As\u2026"),
                        "glyph": "\u2913",
                        "shown": true
                    },
                    {
                        "id": "mediaViewer.open",
                        "label": qsTr("Open"),
                        "glyph": "\u2197",
                        "shown": actions.canOpen
                    }
                ]
                ToolButton {
                    required property var modelData
                    objectName: modelData.id
                    visible: modelData.shown
                    width: 38
                    height: 32
                    ToolTip.visible: hovered
                    ToolTip.text: modelData.label
                    Accessible.name: modelData.label
                    Accessible.description: AccessibleIds.of(modelData.id)
                    // A light wash on hover and press: the glyphs are white
                    // on the dark bar, and the style's own light button face
                    // would hide them.
                    background: Rectangle {
                        radius: 6
                        color: parent.down ? Qt.rgba(1, 1, 1, 0.32) : parent.hovered ? Qt.rgba(1, 1, 1, 0.16) : "transparent"
                    }
                    contentItem: Text {
                        text: parent.modelData.glyph
                        color: "white"
                        font.pixelSize: 16
                        horizontalAlignment: Text.AlignHCenter
                        verticalAlignment: Text.AlignVCenter
                    }
                    onClicked: {
                        switch (modelData.id) {
                        case "mediaViewer.rotate":
                            viewer.rotate();
                            break;
                        case "mediaViewer.zoomOut":
                            viewer.zoomBy(2 / 3);
                            break;
                        case "mediaViewer.zoomIn":
                            viewer.zoomBy(1.5);
                            break;
                        case "mediaViewer.copy":
                            actions.copy();
                            break;
                        case "mediaViewer.save":
                            actions.saveAs();
                            break;
                        case "mediaViewer.open":
                            actions.open();
                            break;
                        }
                    }
                }
            }
        }
    }
}
