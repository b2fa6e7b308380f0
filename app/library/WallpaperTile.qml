pragma ComponentBehavior: Bound
import QtQuick
import Kandro.Library
import QtQuick.Controls
import Kandro.Ui

// One wallpaper in the picker: a preview with three bubbles (the user's own
// in the wallpaper's tint) and the wallpaper's name.
Column {
    id: tile

    property string wallpaperId
    property string name
    property bool selected

    spacing: 6

    Accessible.role: Accessible.ListItem
    Accessible.name: qsTr(tile.name)
    Accessible.selected: tile.selected

    Item {
        id: preview
        width: tile.width
        height: 120

        Rectangle {
            id: mask
            anchors.fill: parent
            radius: 12
            visible: false
        }
        Item {
            anchors.fill: parent
            layer.enabled: true
            layer.smooth: true
            // Rounded corners: the preview is drawn into a layer clipped by
            // a rounded rectangle's opacity.
            WallpaperBackground {
                anchors.fill: parent
                wallpaperId: tile.wallpaperId
                dark: AppPalette.dark
            }
            Column {
                anchors.fill: parent
                anchors.margins: 10
                spacing: 5
                Rectangle { width: 46; height: 14; radius: 7; color: AppPalette.dark ? "#2C2C2E" : "#E5E5EA" }
                Item {
                    width: parent.width
                    height: 14
                    Rectangle {
                        anchors.right: parent.right
                        width: 40
                        height: 14
                        radius: 7
                        color: choice.tint(tile.wallpaperId, AppPalette.dark)
                    }
                }
                Rectangle { width: 30; height: 14; radius: 7; color: AppPalette.dark ? "#2C2C2E" : "#E5E5EA" }
            }
        }
        // The frame also rounds off the corners in the page's colour.
        Rectangle {
            anchors.fill: parent
            anchors.margins: -6
            radius: 18
            color: "transparent"
            border.width: 6
            border.color: palette.window
        }
        Rectangle {
            anchors.fill: parent
            radius: 12
            color: "transparent"
            border.width: tile.selected ? 3 : 0.5
            border.color: tile.selected ? palette.highlight : (AppPalette.dark ? "#3A3A3C" : "#D1D1D6")
        }
    }

    Label {
        anchors.horizontalCenter: parent.horizontalCenter
        text: qsTr(tile.name)
        font.pointSize: 9
        color: tile.selected ? palette.highlight : AppPalette.secondaryText
    }

    ChatWallpaperChoice {
        id: choice
    }
}
