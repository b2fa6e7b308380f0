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

    // No wallpaper is the window's colour, filled without a painted picture:
    // that picture is as large as the chat area and is held for as long as
    // the chat is open, so it is drawn only for a wallpaper and let go (an
    // item of no size holds none) when the chat goes back to none.
    SystemPalette {
        id: system
    }
    Rectangle {
        anchors.fill: parent
        visible: layer.wallpaperId === "none"
        color: system.window
    }
    WallpaperBackground {
        objectName: "wallpaper.background"
        readonly property bool shown: layer.wallpaperId !== "none"
        visible: shown
        width: shown ? layer.width : 0
        height: shown ? layer.height : 0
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
