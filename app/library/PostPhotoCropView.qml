pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Kandro.Library

// Crops one picture of a post before it is sent: pan and zoom the picture
// under a frame of the chosen shape. "Done" hands the path of a new JPEG of
// the part under the frame to `cropped`, or "" when the untouched picture
// was confirmed on "Original"; "Cancel" (or Escape) runs `cancelled`. The
// view never closes itself. Drag to pan; the wheel or a pinch zooms.
Item {
    id: view

    // The decoded picture (a QImage): one point of it is one output pixel.
    property var image
    // The state (tests and hosts read it).
    readonly property alias crop: crop

    signal cropped(string path)
    signal cancelled()

    objectName: "postCrop"
    focus: true
    Keys.onEscapePressed: view.cancelled()

    PostPhotoCropState {
        id: crop
        image: view.image
        areaWidth: area.width
        areaHeight: area.height
        onDone: path => view.cropped(path)
        onChanged: flick.follow()
    }

    Rectangle {
        anchors.fill: parent
        color: "black"
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        RowLayout {
            Layout.fillWidth: true
            Layout.leftMargin: 20
            Layout.rightMargin: 20
            Layout.topMargin: 12
            Layout.bottomMargin: 12

            Button {
                objectName: "postCrop.cancel"
                text: qsTr("Cancel")
                flat: true
                palette.buttonText: "white"
                onClicked: view.cancelled()
            }
            Item { Layout.fillWidth: true }
            Label {
                text: qsTr("Crop")
                color: "white"
                font.bold: true
                font.pixelSize: 15
            }
            Item { Layout.fillWidth: true }
            Button {
                objectName: "postCrop.done"
                text: qsTr("Done")
                flat: true
                font.weight: Font.DemiBold
                palette.buttonText: "white"
                onClicked: crop.finish()
            }
        }

        Item {
            id: area
            objectName: "postCrop.area"
            Layout.fillWidth: true
            Layout.fillHeight: true
            clip: true

            Flickable {
                id: flick
                objectName: "postCrop.scroll"
                anchors.fill: parent
                boundsBehavior: Flickable.StopAtBounds
                // The state's scroll unless the user is moving the picture.
                function follow() {
                    if (dragging || flicking)
                        return;
                    contentWidth = crop.contentWidth;
                    contentHeight = crop.contentHeight;
                    leftMargin = crop.insetLeft;
                    topMargin = crop.insetTop;
                    rightMargin = crop.insetRight;
                    bottomMargin = crop.insetBottom;
                    contentX = crop.contentX;
                    contentY = crop.contentY;
                }
                function report() {
                    if (dragging || flicking)
                        crop.scrolled(contentX, contentY);
                }
                onContentXChanged: report()
                onContentYChanged: report()
                onMovementEnded: crop.scrolled(contentX, contentY)

                CropPicture {
                    objectName: "postCrop.picture"
                    width: flick.contentWidth
                    height: flick.contentHeight
                    image: crop.image
                }
            }

            // Above the scroll so that the wheel zooms instead of scrolling;
            // presses and drags fall through to the scroll.
            Item {
                anchors.fill: parent

                WheelHandler {
                    target: null
                    onWheel: event => {
                        const turn = event.angleDelta.y !== 0 ? event.angleDelta.y : event.angleDelta.x;
                        // A zoom takes over from a flick still running.
                        flick.cancelFlick();
                        crop.zoomBy(Math.pow(1.002, turn), point.position.x, point.position.y);
                        event.accepted = true;
                    }
                }
                PinchHandler {
                    target: null
                    property real lastScale: 1
                    onActiveChanged: lastScale = 1
                    onActiveScaleChanged: {
                        if (!active)
                            return;
                        flick.cancelFlick();
                        crop.zoomBy(activeScale / lastScale, centroid.position.x, centroid.position.y);
                        lastScale = activeScale;
                    }
                }
            }

            // Everything outside the frame dimmed; the frame stays clear.
            Canvas {
                id: dimming
                objectName: "postCrop.dimming"
                anchors.fill: parent
                enabled: false
                onPaint: {
                    const ctx = getContext("2d");
                    ctx.reset();
                    const f = crop.frame;
                    ctx.fillStyle = Qt.rgba(0, 0, 0, 0.6);
                    ctx.beginPath();
                    ctx.rect(0, 0, width, height);
                    ctx.rect(f.x, f.y, f.width, f.height);
                    ctx.fillRule = Qt.OddEvenFill;
                    ctx.fill();
                }
                Connections {
                    target: crop
                    function onChanged() { dimming.requestPaint(); }
                }
                onWidthChanged: requestPaint()
                onHeightChanged: requestPaint()
            }

            Rectangle {
                objectName: "postCrop.frame"
                x: crop.frame.x
                y: crop.frame.y
                width: crop.frame.width
                height: crop.frame.height
                color: "transparent"
                border.width: 1
                border.color: Qt.rgba(1, 1, 1, 0.8)
                enabled: false
            }
        }

        TabBar {
            id: shapes
            objectName: "postCrop.shape"
            Layout.fillWidth: true
            Layout.margins: 16
            currentIndex: crop.shape
            onCurrentIndexChanged: crop.shape = currentIndex

            Repeater {
                model: crop.shapeLabels
                TabButton {
                    required property string modelData
                    required property int index
                    objectName: "postCrop.shape." + index
                    text: modelData
                }
            }
        }
    }
}
