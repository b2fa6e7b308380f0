pragma ComponentBehavior: Bound
import QtQuick

// A ring along a rounded square's outline, drawn from the middle of its top
// edge clockwise over `fraction` of the outline's length.
Canvas {
    id: ring

    property real fraction: 0
    property real radius: 0
    property real lineWidth: 4
    property color color: "red"

    onFractionChanged: requestPaint()
    onColorChanged: requestPaint()
    onWidthChanged: requestPaint()
    onHeightChanged: requestPaint()
    Component.onCompleted: requestPaint()

    onPaint: {
        const ctx = getContext("2d");
        ctx.reset();
        let left = Math.min(Math.max(ring.fraction, 0), 1);
        if (left <= 0)
            return;
        const inset = ring.lineWidth / 2;
        const w = width - 2 * inset, h = height - 2 * inset;
        const r = Math.max(0, Math.min(ring.radius - inset, w / 2, h / 2));
        const straightW = w - 2 * r, straightH = h - 2 * r, corner = Math.PI * r / 2;
        // The outline's pieces in drawing order: a line (dx, dy) or a corner
        // turning from the angle a0.
        const pieces = [
            { line: true, len: straightW / 2, dx: 1, dy: 0 },
            { line: false, len: corner, cx: w - r, cy: r, a0: -Math.PI / 2 },
            { line: true, len: straightH, dx: 0, dy: 1 },
            { line: false, len: corner, cx: w - r, cy: h - r, a0: 0 },
            { line: true, len: straightW, dx: -1, dy: 0 },
            { line: false, len: corner, cx: r, cy: h - r, a0: Math.PI / 2 },
            { line: true, len: straightH, dx: 0, dy: -1 },
            { line: false, len: corner, cx: r, cy: r, a0: Math.PI },
            { line: true, len: straightW / 2, dx: 1, dy: 0 }
        ];
        const total = 2 * straightW + 2 * straightH + 4 * corner;
        left *= total;
        ctx.translate(inset, inset);
        ctx.strokeStyle = String(ring.color);
        ctx.lineWidth = ring.lineWidth;
        ctx.lineCap = "round";
        ctx.lineJoin = "miter";
        ctx.miterLimit = 10;
        ctx.beginPath();
        let x = w / 2, y = 0;
        ctx.moveTo(x, y);
        for (const p of pieces) {
            if (left <= 0)
                break;
            const part = Math.min(left, p.len);
            if (p.line) {
                x += p.dx * part;
                y += p.dy * part;
                ctx.lineTo(x, y);
            } else if (r > 0) {
                const a1 = p.a0 + part / r;
                ctx.arc(p.cx, p.cy, r, p.a0, a1, false);
                x = p.cx + r * Math.cos(a1);
                y = p.cy + r * Math.sin(a1);
            }
            left -= part;
        }
        ctx.stroke();
    }
}
