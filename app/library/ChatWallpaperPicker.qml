pragma ComponentBehavior: Bound
import QtQuick
import Kandro.Library
import QtQuick.Controls
import QtQuick.Layouts
import Kandro.Ui

// Chooses the app-wide wallpaper (no `chat`) or one chat's own (`chat` set,
// with "Same as Default" on top). Every tap is stored at once.
Page {
    id: picker

    // The chat key (the chat's UUID in upper case); empty for the default.
    property string chat

    readonly property string current: chat === "" ? (choice.chosen === "" ? "none" : choice.chosen) : choice.chosen

    objectName: "wallpaper.picker"
    title: chat === "" ? qsTr("Chat Wallpaper") : qsTr("Wallpaper")

    ChatWallpaperChoice {
        id: choice
        chat: picker.chat
    }
    Component.onCompleted: choice.load()

    ScrollView {
        anchors.fill: parent
        contentWidth: availableWidth

        ColumnLayout {
            width: parent.width
            spacing: 16

            Item { Layout.preferredHeight: 0 }

            ListRow {
                objectName: "wallpaper.default"
                Accessible.name: qsTr("Same as Default")
                Layout.fillWidth: true
                Layout.leftMargin: 16
                Layout.rightMargin: 16
                visible: picker.chat !== ""
                padding: 14
                onClicked: choice.useDefault()
                background: Rectangle {
                    radius: 12
                    color: AppPalette.dark ? "#1C1C1E" : "#F2F2F7"
                }
                contentItem: RowLayout {
                    Label {
                        Layout.fillWidth: true
                        text: qsTr("Same as Default")
                    }
                    Label {
                        objectName: "wallpaper.default.check"
                        visible: choice.chosen === ""
                        text: "\u2713"
                        font.weight: Font.DemiBold
                        color: palette.highlight
                    }
                }
            }

            GridLayout {
                Layout.fillWidth: true
                Layout.leftMargin: 16
                Layout.rightMargin: 16
                columns: 3
                columnSpacing: 12
                rowSpacing: 16

                Repeater {
                    model: choice.catalogue
                    delegate: ListRow {
                        id: tile
                        required property var modelData
                        objectName: "wallpaper." + modelData.id
                        Accessible.name: tileView.Accessible.name
                        Accessible.selected: tileView.selected
                        padding: 0
                        Layout.fillWidth: true
                        Layout.minimumWidth: 10
                        Layout.preferredWidth: 10
                        implicitHeight: tileView.implicitHeight
                        onClicked: choice.select(modelData.id)
                        contentItem: WallpaperTile {
                            id: tileView
                            // The row reads as the tile; the tile is not a
                            // second item of the same name.
                            Accessible.ignored: true
                            width: parent.width
                            wallpaperId: tile.modelData.id
                            name: tile.modelData.name
                            selected: picker.current !== "" && picker.current === tile.modelData.id
                        }
                        background: null
                    }
                }
            }

            Label {
                Layout.fillWidth: true
                Layout.leftMargin: 16
                Layout.rightMargin: 16
                Layout.bottomMargin: 16
                wrapMode: Text.WordWrap
                font.pointSize: 9
                color: AppPalette.secondaryText
                text: picker.chat === "" ? qsTr("Chats show the wallpaper chosen here, unless a chat has its own.")
                                         : qsTr("This chat's wallpaper, on this device.")
            }
        }
    }
}
