import QtQuick

// Put over an avatar (it fills its parent): a click inside the avatar's
// circle opens the avatar large; a click in the corners, or on an avatar
// without a picture, does nothing.
MouseArea {
    id: area

    property var imageData: undefined
    // "#RRGGBB", or empty.
    property string backing
    readonly property alias viewer: viewer

    anchors.fill: parent
    cursorShape: viewer.hasData ? Qt.PointingHandCursor : Qt.ArrowCursor

    function insideCircle(x, y) {
        const r = Math.min(width, height) / 2;
        const dx = x - width / 2, dy = y - height / 2;
        return dx * dx + dy * dy <= r * r;
    }

    onClicked: mouse => {
        if (insideCircle(mouse.x, mouse.y))
            viewer.show();
    }

    AvatarViewer {
        id: viewer
        imageData: area.imageData
        backing: area.backing
    }
}
