import QtQuick

// Paints `color` outside a rounded square of `radius`, so that what lies
// under it shows with rounded corners on a plain background.
Canvas {
    id: corners

    property real radius: 0
    property color color: "white"

    onRadiusChanged: requestPaint()
    onColorChanged: requestPaint()
    onWidthChanged: requestPaint()
    onHeightChanged: requestPaint()
    Component.onCompleted: requestPaint()

    onPaint: {
        const ctx = getContext("2d");
        ctx.reset();
        const r = Math.min(corners.radius, width / 2, height / 2);
        ctx.fillStyle = String(corners.color);
        ctx.fillRule = Qt.OddEvenFill;
        ctx.beginPath();
        ctx.rect(0, 0, width, height);
        ctx.roundedRect(0, 0, width, height, r, r);
        ctx.fill();
    }
}
