pragma ComponentBehavior: Bound
import QtQuick
import Kandro.MediaView

// The progress of a media transfer: a white arc growing clockwise from the
// top over a faint track, on a dark disc (48 points in all).
Rectangle {
    id: ring

    // 0 to 1; a start shows as a short arc and more than 1 as a full ring.
    property real value: 0
    readonly property real shown: MediaRules.ringFraction(value)

    objectName: "media.progressRing"
    width: 48
    height: 48
    radius: 24
    color: Qt.rgba(0, 0, 0, 0.45)
    onShownChanged: arc.requestPaint()

    Canvas {
        id: arc
        anchors.centerIn: parent
        width: 40
        height: 40
        onPaint: {
            const ctx = getContext("2d");
            ctx.reset();
            ctx.lineWidth = 4;
            ctx.strokeStyle = Qt.rgba(1, 1, 1, 0.3);
            ctx.lineCap = "butt";
            ctx.beginPath();
            ctx.arc(20, 20, 18, 0, 2 * Math.PI);
            ctx.stroke();
            ctx.strokeStyle = "white";
            ctx.lineCap = "round";
            ctx.beginPath();
            ctx.arc(20, 20, 18, -Math.PI / 2, -Math.PI / 2 + 2 * Math.PI * ring.shown);
            ctx.stroke();
        }
    }
}
