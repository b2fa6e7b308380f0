pragma ComponentBehavior: Bound
import QtQuick
import Kandro.Library
import Kandro.Ui

// The wallpaper behind a chat's content. `wallpaperId` is the host's (the
// chat screen state's) value; the layer resolves the chat's choice when it
// comes on screen and whenever the app-wide default changes, and writes the
// result back through `resolved`.
Item {
    id: layer

    // The chat key: the chat's UUID in upper case.
    property string chat
    property string wallpaperId: "none"
    // The wallpaper message rows see: empty for "none".
    readonly property string shown: wallpaperId === "none" ? "" : wallpaperId
    // The fill of the user's own bubbles over this wallpaper.
    readonly property color ownBubbleTint: choice.tint(shown, AppPalette.dark)

    signal resolved(string id)

    WallpaperBackground {
        objectName: "wallpaper.background"
        anchors.fill: parent
        wallpaperId: layer.wallpaperId
        dark: AppPalette.dark
    }

    ChatWallpaperChoice {
        id: choice
        chat: layer.chat
        onDefaultChanged: layer.resolve()
    }

    function resolve() {
        layer.resolved(choice.resolved);
    }

    Component.onCompleted: resolve()
}
