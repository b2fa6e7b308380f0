pragma ComponentBehavior: Bound
import QtQuick
import Kandro.Library
import Kandro.Ui

// One gallery preview, scaled to fill its square; a faint placeholder while
// the preview is unknown or is no picture.
Rectangle {
    id: thumb

    property var picture: undefined
    property real corner: 10
    readonly property bool known: view.mode !== "empty"

    radius: corner
    color: Qt.rgba(AppPalette.secondaryText.r, AppPalette.secondaryText.g,
                   AppPalette.secondaryText.b, 0.15)
    clip: true

    AnimatedImageView {
        id: view
        objectName: "profileMedia.thumb.picture"
        services: LibraryServices
        anchors.fill: parent
        visible: thumb.known
        imageData: thumb.picture || new ArrayBuffer(0)
    }
}
