pragma ComponentBehavior: Bound
import QtQuick
import Kandro.Library
import QtQuick.Controls
import QtQuick.Layouts

// Move and scale a picked picture under a round window; "Choose" hands the
// square under the circle, encoded, to `chosen`. Drag to move, pinch to
// zoom. The view never closes itself.
Item {
    id: view

    property url source
    // The state (tests and hosts read it).
    readonly property alias crop: crop

    signal canceled()
    signal chosen(var avatar)

    objectName: "avatar.crop"
    // The picture is laid out at its shown size, wider than the sheet when
    // it is wide; nothing of it may spill over the page behind the sheet.
    clip: true

    AvatarCropState {
        id: crop
        source: view.source
        areaWidth: view.width
        areaHeight: view.height
        onChosen: avatar => view.chosen(avatar)
    }

    Rectangle {
        anchors.fill: parent
        color: "black"
    }

    Rectangle {
        objectName: "avatar.crop.backing"
        anchors.centerIn: parent
        width: crop.diameter
        height: crop.diameter
        color: "white"
        visible: crop.whiteBacking && crop.usable
    }

    Image {
        id: picture
        objectName: "avatar.crop.picture"
        x: (view.width - width) / 2 + crop.shownOffset.x
        y: (view.height - height) / 2 + crop.shownOffset.y
        width: crop.pictureWidth * crop.displayScale
        height: crop.pictureHeight * crop.displayScale
        source: view.source
        autoTransform: true
        smooth: true
        mipmap: true
    }

    // Everything outside the circle darkened, and the white ring.
    Canvas {
        id: mask
        objectName: "avatar.crop.mask"
        anchors.fill: parent
        onPaint: {
            const ctx = getContext("2d");
            ctx.reset();
            const r = crop.diameter / 2;
            ctx.fillStyle = Qt.rgba(0, 0, 0, 0.6);
            ctx.beginPath();
            ctx.rect(0, 0, width, height);
            ctx.ellipse(width / 2 - r, height / 2 - r, 2 * r, 2 * r);
            ctx.fillRule = Qt.OddEvenFill;
            ctx.fill();
            ctx.strokeStyle = "white";
            ctx.lineWidth = 2;
            ctx.beginPath();
            ctx.ellipse(width / 2 - r, height / 2 - r, 2 * r, 2 * r);
            ctx.stroke();
        }
        Connections {
            target: crop
            function onChanged() { mask.requestPaint(); }
        }
    }

    DragHandler {
        id: drag
        target: null
        dragThreshold: 10
        property vector2d lastTranslation
        onTranslationChanged: {
            if (!active)
                return;
            lastTranslation = translation;
            crop.dragChanged(translation.x, translation.y);
        }
        onActiveChanged: if (!active) crop.dragEnded(lastTranslation.x, lastTranslation.y)
    }
    PinchHandler {
        target: null
        property real lastScale: 1
        onActiveScaleChanged: {
            if (!active)
                return;
            lastScale = activeScale;
            crop.pinchChanged(activeScale);
        }
        onActiveChanged: if (!active) crop.pinchEnded(lastScale)
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 6

        Label {
            Layout.alignment: Qt.AlignHCenter
            Layout.topMargin: 12
            text: qsTr("Move and Scale")
            color: "white"
            font.bold: true
        }

        // What the circle encloses, at 64 points.
        Item {
            objectName: "avatar.crop.preview"
            Layout.alignment: Qt.AlignHCenter
            implicitWidth: 64
            implicitHeight: 64
            readonly property real k: crop.diameter > 0 ? 64 / crop.diameter : 0

            Item {
                id: previewSquare
                anchors.fill: parent
                clip: true
                readonly property real k: parent.k
                Rectangle {
                    anchors.fill: parent
                    color: crop.whiteBacking ? "white" : "black"
                }
                Image {
                    x: (64 - width) / 2 + crop.shownOffset.x * previewSquare.k
                    y: (64 - height) / 2 + crop.shownOffset.y * previewSquare.k
                    width: crop.pictureWidth * crop.displayScale * previewSquare.k
                    height: crop.pictureHeight * crop.displayScale * previewSquare.k
                    source: view.source
                    autoTransform: true
                    smooth: true
                    mipmap: true
                }
                // The corners outside the disc in the stage's colour.
                Canvas {
                    anchors.fill: parent
                    onPaint: {
                        const ctx = getContext("2d");
                        ctx.fillStyle = "black";
                        ctx.beginPath();
                        ctx.rect(0, 0, 64, 64);
                        ctx.ellipse(0, 0, 64, 64);
                        ctx.fillRule = Qt.OddEvenFill;
            ctx.fill();
                    }
                }
            }
            Rectangle {
                anchors.fill: parent
                radius: 32
                color: "transparent"
                border.width: 1
                border.color: Qt.rgba(1, 1, 1, 0.6)
            }
        }

        Item { Layout.fillHeight: true }

        RowLayout {
            Layout.leftMargin: 24
            Layout.rightMargin: 24
            Layout.bottomMargin: 12
            Button {
                objectName: "avatar.crop.cancel"
                text: qsTr("Cancel")
                onClicked: view.canceled()
            }
            Item { Layout.fillWidth: true }
            Button {
                objectName: "avatar.crop.choose"
                text: qsTr("Choose")
                font.weight: Font.DemiBold
                enabled: crop.usable
                onClicked: crop.choose()
            }
        }
    }
}
