import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Kandro.Account
import Kandro.Library
import Kandro.Ui

// The appearance page: the app's colour scheme (system, light or dark, with
// a check mark on the stored one) and the way to the app-wide wallpaper.
Page {
    id: page

    objectName: "settings.appearancePage"
    title: qsTr("Appearance")
    background: Rectangle { color: AppPalette.panelBackground }

    ColumnLayout {
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        anchors.margins: 16
        spacing: 6

        Rectangle {
            Layout.fillWidth: true
            implicitHeight: themes.implicitHeight
            radius: 10
            color: AppPalette.dark ? AppPalette.gray5 : "white"

            ColumnLayout {
                id: themes
                anchors.left: parent.left
                anchors.right: parent.right
                spacing: 0
                Repeater {
                    model: [
                        { raw: "system", title: qsTr("System") },
                        { raw: "light", title: qsTr("Light") },
                        { raw: "dark", title: qsTr("Dark") }
                    ]
                    delegate: ListRow {
                        id: option
                        required property var modelData
                        objectName: "appearance." + modelData.raw
                        Accessible.name: modelData.title
                        Accessible.description: AccessibleIds.of(objectName)
                        // Read out as checked for the chosen one (not
                        // checkable: a click chooses, it never toggles).
                        checked: AppPalette.theme === modelData.raw
                        Layout.fillWidth: true
                        background: Item {}
                        onClicked: AppPalette.theme = modelData.raw
                        contentItem: RowLayout {
                            Label {
                                Layout.fillWidth: true
                                text: option.modelData.title
                            }
                            Label {
                                objectName: "appearance.check"
                                visible: AppPalette.theme === option.modelData.raw
                                text: "\u2713"
                                font.weight: Font.DemiBold
                                color: AppPalette.blue
                            }
                        }
                    }
                }
            }
        }
        Label {
            objectName: "appearance.footer"
            Layout.fillWidth: true
            Layout.leftMargin: 12
            Layout.bottomMargin: 14
            text: qsTr("System follows your desktop's setting.")
            color: AppPalette.secondaryText
            font.pointSize: 9
            wrapMode: Text.WordWrap
        }
        Rectangle {
            Layout.fillWidth: true
            implicitHeight: wallpaper.implicitHeight
            radius: 10
            color: AppPalette.dark ? AppPalette.gray5 : "white"
            ListRow {
                id: wallpaper
                objectName: "appearance.wallpaper"
                Accessible.name: qsTr("Chat Wallpaper")
                Accessible.description: AccessibleIds.of(objectName)
                width: parent.width
                background: Item {}
                onClicked: page.StackView.view.push(wallpaperPicker)
                contentItem: RowLayout {
                    spacing: 10
                    SymbolImage {
                        name: "photo.on.rectangle"
                        color: AppPalette.blue
                        pointSize: 13
                    }
                    Label {
                        Layout.fillWidth: true
                        text: qsTr("Chat Wallpaper")
                    }
                    SymbolImage {
                        name: "chevron.right"
                        color: AppPalette.secondaryText
                        pointSize: 9
                    }
                }
            }
        }
    }

    Component {
        id: wallpaperPicker
        ChatWallpaperPicker {}
    }
}
