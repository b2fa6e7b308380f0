import QtQuick

// A small drawn icon named after the symbol names the screens use
// ("eye", "eye.slash", "person.2", "bubble.right", "phone", ...). Names
// without a drawing of their own show as a glyph of the system font.
Item {
    id: symbol

    property string name
    property color color: "#3c3c43"
    property real pointSize: 15

    implicitWidth: pointSize * 1.5
    implicitHeight: pointSize * 1.3

    readonly property var glyphs: ({
            "phone": "\u260E",
            "gearshape": "\u2699",
            "gearshape.fill": "\u2699",
            "envelope.fill": "\u2709",
            "bolt.circle": "\u26A1",
            "key.fill": "\u26BF",
            "trash": "\u2716",
            "person.crop.circle.badge.plus": "\u271A",
            "exclamationmark.triangle": "\u26A0",
            "person.2": "\u263A",
            "bubble.right": "\u2709",
            "bubble.left.and.bubble.right": "\u2709",
            "eye": "\u25C9",
            "eye.slash": "\u25CE"
        })
    // The drawn forms are used where the platform can paint them; the glyphs
    // stand in otherwise.
    property bool preferDrawn: false
    readonly property bool drawn: preferDrawn && ["eye", "eye.slash", "person.2", "bubble.right",
        "bubble.left.and.bubble.right"].indexOf(name) >= 0

    onColorChanged: canvas.requestPaint()
    onNameChanged: canvas.requestPaint()

    Text {
        anchors.centerIn: parent
        visible: !symbol.drawn
        text: symbol.glyphs[symbol.name] !== undefined ? symbol.glyphs[symbol.name] : ""
        color: symbol.color
        font.pointSize: symbol.pointSize
    }

    Canvas {
        id: canvas
        anchors.fill: parent
        visible: symbol.drawn
        onWidthChanged: requestPaint()
        onHeightChanged: requestPaint()
        onAvailableChanged: requestPaint()
        Component.onCompleted: requestPaint()

        function bubble(ctx, x, y, w, h, tailRight) {
            const r = h * 0.45;
            ctx.beginPath();
            ctx.moveTo(x + r, y);
            ctx.lineTo(x + w - r, y);
            ctx.arcTo(x + w, y, x + w, y + r, r);
            ctx.arcTo(x + w, y + h, x + w - r, y + h, r);
            if (tailRight) {
                ctx.lineTo(x + w * 0.75, y + h);
                ctx.lineTo(x + w, y + h + h * 0.3);
                ctx.lineTo(x + w * 0.55, y + h);
            }
            ctx.lineTo(x + r, y + h);
            ctx.arcTo(x, y + h, x, y + h - r, r);
            ctx.arcTo(x, y, x + r, y, r);
            ctx.closePath();
        }

        onPaint: {
            const ctx = getContext("2d");
            ctx.reset();
            const w = width, h = height;
            const color = String(symbol.color);
            ctx.strokeStyle = color;
            ctx.fillStyle = color;
            ctx.lineWidth = Math.max(1.2, h * 0.09);
            switch (symbol.name) {
            case "eye":
            case "eye.slash":
                ctx.beginPath();
                ctx.moveTo(w * 0.08, h * 0.5);
                ctx.quadraticCurveTo(w * 0.5, h * 0.02, w * 0.92, h * 0.5);
                ctx.quadraticCurveTo(w * 0.5, h * 0.98, w * 0.08, h * 0.5);
                ctx.stroke();
                ctx.beginPath();
                ctx.arc(w * 0.5, h * 0.5, h * 0.16, 0, Math.PI * 2);
                ctx.fill();
                if (symbol.name === "eye.slash") {
                    ctx.beginPath();
                    ctx.moveTo(w * 0.18, h * 0.1);
                    ctx.lineTo(w * 0.82, h * 0.9);
                    ctx.stroke();
                }
                break;
            case "person.2":
                ctx.beginPath();
                ctx.arc(w * 0.36, h * 0.32, h * 0.18, 0, Math.PI * 2);
                ctx.stroke();
                ctx.beginPath();
                ctx.arc(w * 0.36, h * 0.95, h * 0.34, Math.PI * 1.15, Math.PI * 1.85);
                ctx.stroke();
                ctx.beginPath();
                ctx.arc(w * 0.68, h * 0.36, h * 0.15, 0, Math.PI * 2);
                ctx.stroke();
                ctx.beginPath();
                ctx.arc(w * 0.7, h * 0.95, h * 0.28, Math.PI * 1.2, Math.PI * 1.8);
                ctx.stroke();
                break;
            case "bubble.right":
                bubble(ctx, w * 0.12, h * 0.14, w * 0.76, h * 0.58, true);
                ctx.stroke();
                break;
            case "bubble.left.and.bubble.right":
                bubble(ctx, w * 0.04, h * 0.08, w * 0.6, h * 0.45, false);
                ctx.stroke();
                bubble(ctx, w * 0.36, h * 0.42, w * 0.6, h * 0.42, true);
                ctx.fill();
                break;
            }
        }
    }
}
