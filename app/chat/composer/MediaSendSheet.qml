pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Kandro.Editor
import Kandro.Ui

// The sheet in which draft pictures and videos are looked over before they
// are sent: one large tile per draft with its crop, spoiler and remove
// actions, the caption (which is the composer's text of `chatViewModel`), and
// Cancel and Send. The host decides when the sheet is `shown` and does the
// sending and the clean-up; every way of closing the sheet other than the
// host's own asks to cancel.
Dialog {
    id: sheet

    property var files: []
    property QtObject chatViewModel: null
    // The chat view model's composer, whose text is the caption.
    readonly property var chatComposer: chatViewModel !== null ? chatViewModel.composer : null
    property bool submitOnReturn: false
    property bool shown: false
    readonly property alias caption: captionField

    signal sendRequested
    signal cancelRequested
    signal cropRequested(int index)
    signal spoilerRequested(int index)
    signal removeRequested(int index)
    // A GIF chosen in the caption editor's picker.
    signal gifChosen(string path)

    objectName: "mediaSend.sheet"
    parent: Overlay.overlay
    anchors.centerIn: parent
    modal: true
    padding: 16
    implicitWidth: 640
    implicitHeight: 620
    width: Math.max(520, Math.min(implicitWidth, parent ? parent.width - 40 : implicitWidth))
    height: Math.max(480, Math.min(implicitHeight, parent ? parent.height - 40 : implicitHeight))
    closePolicy: Popup.CloseOnEscape

    onShownChanged: shown ? open() : close()
    Component.onCompleted: {
        if (shown)
            open();
    }
    onOpened: {
        loadCaption();
        captionField.forceFieldFocus();
    }
    // Escape, or anything else that closes the sheet while the host still
    // shows it, is a cancel.
    onClosed: {
        if (shown)
            cancelRequested();
    }

    function loadCaption() {
        if (chatComposer !== null)
            captionField.setValue(chatComposer.inputText, chatComposer.inputEntities);
    }
    Connections {
        target: sheet.chatComposer
        function onInputChanged() {
            if (sheet.opened)
                sheet.loadCaption();
        }
    }

    contentItem: ColumnLayout {
        spacing: 12

        Flickable {
            id: row
            objectName: "mediaSend.tiles"
            Layout.fillWidth: true
            Layout.fillHeight: true
            Layout.minimumHeight: 260
            clip: true
            contentWidth: tiles.width
            contentHeight: height
            flickableDirection: Flickable.HorizontalFlick
            boundsBehavior: Flickable.StopAtBounds
            ScrollBar.horizontal: ScrollBar {
                objectName: "mediaSend.scrollBar"
                policy: sheet.files.length >= 2 ? ScrollBar.AsNeeded : ScrollBar.AlwaysOff
            }

            Row {
                id: tiles
                spacing: 10
                height: row.height

                Repeater {
                    model: sheet.files
                    delegate: ColumnLayout {
                        id: tile
                        required property var modelData
                        required property int index
                        readonly property bool alone: sheet.files.length === 1
                        readonly property alias thumbnailReady: picture.ready
                        objectName: "mediaSend.tile." + index
                        width: alone ? Math.max(480, row.width) : Math.min(360, Math.max(300, row.width / 2 - 5))
                        height: row.height
                        spacing: 6

                        Rectangle {
                            Layout.fillWidth: true
                            Layout.fillHeight: true
                            radius: 10
                            color: AppPalette.gray6
                            clip: true
                            DraftThumbnail {
                                id: picture
                                anchors.fill: parent
                                source: tile.modelData.source
                                spoiler: tile.modelData.spoiler
                                decodeSize: 1600
                            }
                            Label {
                                objectName: "mediaSend.badge"
                                anchors.centerIn: parent
                                visible: tile.modelData.spoiler || tile.modelData.isVideo
                                color: "white"
                                opacity: tile.modelData.spoiler ? 1 : 0.9
                                font.pointSize: tile.modelData.spoiler ? 16 : 30
                                text: tile.modelData.spoiler ? "\u25CC" : "\u25B6"
                            }
                        }
                        RowLayout {
                            Layout.alignment: Qt.AlignHCenter
                            spacing: 14
                            ToolButton {
                                objectName: "mediaSend.crop." + tile.index
                                visible: tile.modelData.canCrop
                                text: "\u2702"
                                ToolTip.visible: hovered
                                ToolTip.text: qsTr("Crop")
                                onClicked: sheet.cropRequested(tile.index)
                            }
                            ToolButton {
                                objectName: "mediaSend.spoiler." + tile.index
                                readonly property string help: tile.modelData.spoiler ? qsTr("Show without a spoiler") : qsTr("Hide under a spoiler")
                                text: tile.modelData.spoiler ? "\u25C9" : "\u25CC"
                                ToolTip.visible: hovered
                                ToolTip.text: help
                                onClicked: sheet.spoilerRequested(tile.index)
                            }
                            ToolButton {
                                objectName: "mediaSend.remove." + tile.index
                                text: "\u2715"
                                palette.buttonText: AppPalette.red
                                ToolTip.visible: hovered
                                ToolTip.text: qsTr("Remove")
                                onClicked: sheet.removeRequested(tile.index)
                            }
                        }
                    }
                }
            }
        }

        Rectangle {
            Layout.fillWidth: true
            implicitHeight: captionField.implicitHeight + 8
            radius: 6
            color: AppPalette.gray6
            RichTextEditor {
                id: captionField
                anchors.fill: parent
                anchors.margins: 4
                identifier: "mediaSend.caption"
                placeholder: qsTr("Message")
                maxLines: 6
                gifAction: path => sheet.gifChosen(path)
                submitOnReturn: sheet.submitOnReturn
                onValueEdited: (text, entities) => {
                    if (sheet.chatComposer !== null)
                        sheet.chatComposer.setInputValue(text, entities);
                }
                onSubmitted: sheet.sendRequested()
                onEscapePressed: sheet.close()
            }
        }

        RowLayout {
            Layout.fillWidth: true
            Button {
                objectName: "mediaSend.cancel"
                text: qsTr("Cancel")
                onClicked: sheet.cancelRequested()
            }
            Item {
                Layout.fillWidth: true
            }
            Button {
                objectName: "mediaSend.send"
                text: qsTr("Send")
                highlighted: true
                onClicked: sheet.sendRequested()
            }
        }
    }
}
