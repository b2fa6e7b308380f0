pragma ComponentBehavior: Bound
import QtQuick

// A soft shadow around a rounded rectangle of the item's size: a few rings,
// each a little larger and fainter than the last. Plain rectangles, so the
// shadow costs no generated shader and no offscreen pass.
Item {
    id: shadow

    // The corner radius of the shape the shadow falls from.
    property real radius: 0
    // How far the shadow reaches beyond the shape.
    property real spread: 8
    // The shadow's colour right at the shape's edge.
    property color color: Qt.rgba(0, 0, 0, 0.33)
    readonly property int rings: 4

    Repeater {
        model: shadow.rings
        Rectangle {
            required property int index
            readonly property real reach: shadow.spread * (index + 1) / shadow.rings
            x: -reach
            y: -reach
            width: shadow.width + 2 * reach
            height: shadow.height + 2 * reach
            radius: shadow.radius + reach
            // Stacked rings add up to the edge colour near the shape and fade out.
            color: Qt.rgba(shadow.color.r, shadow.color.g, shadow.color.b, shadow.color.a / shadow.rings)
        }
    }
}
