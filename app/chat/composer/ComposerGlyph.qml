pragma ComponentBehavior: Bound
import QtQuick

// The composer's small drawn icons, named after the symbols the buttons use:
// "paperclip", "paperplane.fill", "stop.circle.fill" and
// "mic".
Canvas {
    id: glyph

    property string name
    property color color: "black"

    implicitWidth: 18
    implicitHeight: 18

    onNameChanged: requestPaint()
    onColorChanged: requestPaint()
    onWidthChanged: requestPaint()
    onHeightChanged: requestPaint()
    Component.onCompleted: requestPaint()

    onPaint: {
        const ctx = getContext("2d");
        ctx.reset();
        // Drawn in the largest centred square.
        const w = Math.min(width, height), h = w;
        ctx.translate((width - w) / 2, (height - h) / 2);
        ctx.strokeStyle = String(glyph.color);
        ctx.fillStyle = String(glyph.color);
        ctx.lineWidth = Math.max(1.4, w * 0.08);
        ctx.lineCap = "round";
        ctx.lineJoin = "round";
        switch (glyph.name) {
        case "paperclip":
            // An open loop of wire, tilted like a clip lying on a page.
            ctx.translate(w / 2, h / 2);
            ctx.rotate(Math.PI / 4);
            ctx.beginPath();
            ctx.moveTo(w * 0.1, -h * 0.1);
            ctx.lineTo(w * 0.1, h * 0.28);
            ctx.arc(0, h * 0.28, w * 0.1, 0, Math.PI, false);
            ctx.lineTo(-w * 0.1, -h * 0.3);
            ctx.arc(w * 0.04, -h * 0.3, w * 0.14, Math.PI, 0, false);
            ctx.lineTo(w * 0.18, h * 0.1);
            ctx.stroke();
            break;
        case "paperplane.fill":
            ctx.beginPath();
            ctx.moveTo(w * 0.08, h * 0.42);
            ctx.lineTo(w * 0.92, h * 0.1);
            ctx.lineTo(w * 0.6, h * 0.92);
            ctx.lineTo(w * 0.46, h * 0.56);
            ctx.closePath();
            ctx.fill();
            break;
        case "stop.circle.fill":
            ctx.beginPath();
            ctx.arc(w / 2, h / 2, Math.min(w, h) * 0.46, 0, Math.PI * 2);
            ctx.fill();
            ctx.fillStyle = "white";
            ctx.fillRect(w * 0.34, h * 0.34, w * 0.32, h * 0.32);
            break;
        case "mic":
            ctx.beginPath();
            ctx.moveTo(w * 0.5 - w * 0.13, h * 0.2);
            ctx.arc(w * 0.5, h * 0.2, w * 0.13, Math.PI, 0, false);
            ctx.lineTo(w * 0.63, h * 0.48);
            ctx.arc(w * 0.5, h * 0.48, w * 0.13, 0, Math.PI, false);
            ctx.closePath();
            ctx.fill();
            ctx.beginPath();
            ctx.arc(w * 0.5, h * 0.46, w * 0.26, 0, Math.PI, false);
            ctx.moveTo(w * 0.5, h * 0.72);
            ctx.lineTo(w * 0.5, h * 0.88);
            ctx.stroke();
            break;
        }
    }
}
