import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Kandro.Library
import Kandro.Ui

// The panel from which the user picks a GIF, a sticker or an emoji: one
// search field for every tab, the tab's content, and a tab bar when the host
// offers two tabs or more. The panel sends, inserts and closes nothing: the
// host hears `picked` and decides. The tab last chosen and the recent emoji
// are shared by every panel of the app.
Item {
    id: panel

    // Of "gif", "stickers", "emoji"; their order decides the fall-back tab.
    property var tabs: ["gif", "stickers", "emoji"]
    // The host forwards GIFs: the GIF menu offers "Forward".
    property bool canForwardGif: false
    readonly property alias library: library

    // `kind` is "gif", "sticker" or "emoji"; `value` the file URL or the emoji.
    signal picked(string kind, string value)
    signal gifForwardRequested(string url)

    objectName: "mediaPicker"
    implicitWidth: 400
    implicitHeight: 380

    MediaLibraryModel {
        id: library
        tabs: panel.tabs
    }
    Component.onCompleted: library.load()

    function pickEmoji(emoji) {
        library.pickEmoji(emoji);
        picked("emoji", emoji);
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        // The search bar.
        Rectangle {
            Layout.fillWidth: true
            Layout.leftMargin: 12
            Layout.rightMargin: 12
            Layout.topMargin: 12
            Layout.bottomMargin: 4
            implicitHeight: 36
            radius: 18
            color: AppPalette.gray6

            RowLayout {
                anchors.fill: parent
                anchors.leftMargin: 12
                anchors.rightMargin: 12
                spacing: 6
                Label {
                    text: "\u2315"
                    color: AppPalette.secondaryText
                    font.pixelSize: 16
                }
                TextField {
                    id: searchField
                    objectName: "mediaPicker.search"
                    Layout.fillWidth: true
                    placeholderText: qsTr("Search")
                    Accessible.name: placeholderText
                    background: null
                    text: library.query
                    onTextEdited: library.query = text
                }
                ToolButton {
                    objectName: "mediaPicker.clear"
                    visible: library.query.length > 0
                    text: "\u2715"
                    flat: true
                    implicitWidth: 24
                    implicitHeight: 24
                    onClicked: library.query = ""
                }
            }
        }

        StackLayout {
            Layout.fillWidth: true
            Layout.fillHeight: true
            currentIndex: ["gif", "stickers", "emoji"].indexOf(library.currentTab)

            Loader {
                active: library.currentTab === "gif"
                sourceComponent: GifGallery {
                    library: panel.library
                    canForward: panel.canForwardGif
                    onPicked: url => panel.picked("gif", url)
                    onForwardRequested: url => panel.gifForwardRequested(url)
                }
            }
            MediaPickerPanelStickers {
                library: panel.library
                onPicked: url => panel.picked("sticker", url)
            }
            MediaPickerPanelEmoji {
                library: panel.library
                onPicked: emoji => panel.pickEmoji(emoji)
            }
        }

        Rectangle {
            visible: panel.tabs.length >= 2
            Layout.fillWidth: true
            implicitHeight: 1
            color: AppPalette.gray4
        }

        TabBar {
            id: tabBar
            objectName: "mediaPicker.tabs"
            visible: panel.tabs.length >= 2
            Layout.fillWidth: true
            Layout.margins: 8
            currentIndex: library.tabBar.indexOf(library.currentTab)

            Repeater {
                model: library.tabBar
                TabButton {
                    required property string modelData
                    objectName: "mediaPicker.tab." + modelData
                    text: modelData === "gif" ? "GIF" : modelData === "stickers" ? qsTr("Stickers") : qsTr("Emoji")
                    onClicked: library.chooseTab(modelData)
                }
            }
        }
    }
}
