pragma ComponentBehavior: Bound
import QtQuick

// The small drawn symbols of the note controls, named after the symbols they
// stand for: "play.fill", "pause.fill", "arrow.down", "arrow.clockwise",
// "clock.badge.xmark", "trash", "chevron.left", "mic.fill", "video.fill", the editor's
// "square.and.pencil" and
// the camera switch's "arrow.left.and.right.righttriangle.left.righttriangle.right".
Canvas {
    id: glyph

    property string name
    property color color: "white"

    implicitWidth: 17
    implicitHeight: 17

    onNameChanged: requestPaint()
    onColorChanged: requestPaint()
    onWidthChanged: requestPaint()
    onHeightChanged: requestPaint()
    Component.onCompleted: requestPaint()

    onPaint: {
        const ctx = getContext("2d");
        ctx.reset();
        const w = Math.min(width, height), h = w;
        ctx.translate((width - w) / 2, (height - h) / 2);
        ctx.strokeStyle = String(glyph.color);
        ctx.fillStyle = String(glyph.color);
        ctx.lineWidth = Math.max(1.6, w * 0.12);
        ctx.lineCap = "round";
        ctx.lineJoin = "round";
        ctx.beginPath();
        switch (glyph.name) {
        case "play.fill":
            ctx.moveTo(w * 0.25, h * 0.12);
            ctx.lineTo(w * 0.88, h * 0.5);
            ctx.lineTo(w * 0.25, h * 0.88);
            ctx.closePath();
            ctx.fill();
            break;
        case "pause.fill":
            ctx.fillRect(w * 0.2, h * 0.14, w * 0.2, h * 0.72);
            ctx.fillRect(w * 0.6, h * 0.14, w * 0.2, h * 0.72);
            break;
        case "arrow.down":
            ctx.moveTo(w * 0.5, h * 0.12);
            ctx.lineTo(w * 0.5, h * 0.86);
            ctx.moveTo(w * 0.2, h * 0.58);
            ctx.lineTo(w * 0.5, h * 0.88);
            ctx.lineTo(w * 0.8, h * 0.58);
            ctx.stroke();
            break;
        case "arrow.clockwise":
            ctx.arc(w * 0.5, h * 0.55, w * 0.32, -Math.PI * 0.35, Math.PI * 1.4, false);
            ctx.stroke();
            ctx.beginPath();
            ctx.moveTo(w * 0.62, h * 0.12);
            ctx.lineTo(w * 0.8, h * 0.28);
            ctx.lineTo(w * 0.56, h * 0.36);
            ctx.stroke();
            break;
        case "clock.badge.xmark":
            ctx.arc(w * 0.45, h * 0.5, w * 0.34, 0, Math.PI * 2, false);
            ctx.moveTo(w * 0.45, h * 0.3);
            ctx.lineTo(w * 0.45, h * 0.5);
            ctx.lineTo(w * 0.6, h * 0.6);
            ctx.moveTo(w * 0.76, h * 0.72);
            ctx.lineTo(w * 0.96, h * 0.92);
            ctx.moveTo(w * 0.96, h * 0.72);
            ctx.lineTo(w * 0.76, h * 0.92);
            ctx.stroke();
            break;
        case "trash":
            ctx.moveTo(w * 0.14, h * 0.24);
            ctx.lineTo(w * 0.86, h * 0.24);
            ctx.moveTo(w * 0.38, h * 0.24);
            ctx.lineTo(w * 0.4, h * 0.1);
            ctx.lineTo(w * 0.6, h * 0.1);
            ctx.lineTo(w * 0.62, h * 0.24);
            ctx.moveTo(w * 0.24, h * 0.24);
            ctx.lineTo(w * 0.3, h * 0.9);
            ctx.lineTo(w * 0.7, h * 0.9);
            ctx.lineTo(w * 0.76, h * 0.24);
            ctx.stroke();
            break;
        case "chevron.left":
            ctx.moveTo(w * 0.64, h * 0.16);
            ctx.lineTo(w * 0.32, h * 0.5);
            ctx.lineTo(w * 0.64, h * 0.84);
            ctx.stroke();
            break;
        case "square.and.pencil":
            ctx.beginPath();
            ctx.moveTo(w * 0.5, h * 0.18);
            ctx.lineTo(w * 0.16, h * 0.18);
            ctx.lineTo(w * 0.16, h * 0.84);
            ctx.lineTo(w * 0.82, h * 0.84);
            ctx.lineTo(w * 0.82, h * 0.5);
            ctx.stroke();
            ctx.beginPath();
            ctx.moveTo(w * 0.42, h * 0.58);
            ctx.lineTo(w * 0.86, h * 0.14);
            ctx.stroke();
            break;
        case "mic.fill":
            ctx.fillRect(w * 0.36, h * 0.08, w * 0.28, h * 0.5);
            ctx.arc(w * 0.5, h * 0.42, w * 0.26, 0, Math.PI, false);
            ctx.moveTo(w * 0.5, h * 0.68);
            ctx.lineTo(w * 0.5, h * 0.9);
            ctx.stroke();
            break;
        case "video.fill":
            ctx.fillRect(w * 0.08, h * 0.28, w * 0.56, h * 0.44);
            ctx.moveTo(w * 0.66, h * 0.5);
            ctx.lineTo(w * 0.92, h * 0.3);
            ctx.lineTo(w * 0.92, h * 0.7);
            ctx.closePath();
            ctx.fill();
            break;
        case "arrow.left.and.right.righttriangle.left.righttriangle.right":
            ctx.moveTo(w * 0.5, h * 0.1);
            ctx.lineTo(w * 0.5, h * 0.9);
            ctx.stroke();
            ctx.beginPath();
            ctx.moveTo(w * 0.4, h * 0.25);
            ctx.lineTo(w * 0.4, h * 0.75);
            ctx.lineTo(w * 0.06, h * 0.75);
            ctx.closePath();
            ctx.moveTo(w * 0.6, h * 0.25);
            ctx.lineTo(w * 0.6, h * 0.75);
            ctx.lineTo(w * 0.94, h * 0.75);
            ctx.closePath();
            ctx.fill();
            break;
        }
    }
}
