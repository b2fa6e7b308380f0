import QtQuick
import Kandro.Library
import Kandro.Ui

// One gallery preview, scaled to fill its square; a faint placeholder while
// the preview is unknown or is no picture.
Rectangle {
    id: thumb

    property var picture: undefined
    property real corner: 10
    readonly property bool known: picture ? picture.byteLength > 0 : false

    radius: corner
    color: Qt.rgba(AppPalette.secondaryText.r, AppPalette.secondaryText.g,
                   AppPalette.secondaryText.b, 0.15)
    clip: true

    AnimatedImageView {
        objectName: "profileMedia.thumb.picture"
        anchors.fill: parent
        visible: thumb.known && mode !== "empty"
        imageData: thumb.known ? thumb.picture : new ArrayBuffer(0)
    }
}
