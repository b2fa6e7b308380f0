pragma ComponentBehavior: Bound
import QtQuick
import Kandro.Library
import Kandro.Ui

// An avatar picture large: a GIF plays in the square of the shorter side, a
// still picture is fitted; a PNG gets the avatar's colour (white when it has
// none) in that square behind its transparent parts.
Item {
    id: whole

    property var imageData: undefined
    // "#RRGGBB", or empty.
    property string backing

    readonly property bool hasData: imageData !== undefined && imageData !== null && imageData.byteLength > 0
    readonly property real side: Math.min(width, height)

    Rectangle {
        objectName: "avatar.whole.backing"
        anchors.centerIn: parent
        width: whole.side
        height: whole.side
        visible: whole.hasData && probe.isPNG
        color: {
            const c = AppPalette.colorFromHex(whole.backing);
            return c === undefined || c === null ? "white" : c;
        }
    }

    PictureProbe {
        id: probe
        imageData: whole.hasData ? whole.imageData : new ArrayBuffer(0)
    }

    AnimatedImageView {
        objectName: "avatar.whole.gif"
        services: LibraryServices
        anchors.centerIn: parent
        width: whole.side
        height: whole.side
        visible: whole.hasData && probe.isGIF
        imageData: visible ? whole.imageData : new ArrayBuffer(0)
    }

    AnimatedImageView {
        objectName: "avatar.whole.picture"
        services: LibraryServices
        anchors.fill: parent
        fit: true
        visible: whole.hasData && !probe.isGIF
        imageData: visible ? whole.imageData : new ArrayBuffer(0)
    }
}
