pragma ComponentBehavior: Bound
import QtQuick

// The overlays' background: black at 0.95 in the middle turning opaque, from
// 100 to 600 points out from the centre.
Canvas {
    id: backdrop

    onWidthChanged: requestPaint()
    onHeightChanged: requestPaint()
    onPaint: {
        const ctx = getContext("2d");
        ctx.reset();
        const x = width / 2, y = height / 2;
        const g = ctx.createRadialGradient(x, y, 100, x, y, 600);
        g.addColorStop(0, Qt.rgba(0, 0, 0, 0.95));
        g.addColorStop(1, Qt.rgba(0, 0, 0, 1));
        ctx.fillStyle = "black";
        ctx.fillRect(0, 0, width, height);
        ctx.fillStyle = g;
        ctx.fillRect(0, 0, width, height);
    }
}
