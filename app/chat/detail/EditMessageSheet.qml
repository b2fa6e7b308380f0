import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Kandro.ChatDetail
import Kandro.Editor
import Kandro.Ui

// The sheet in which a sent message is changed: its text (or caption) in the
// rich-text editor and, for a channel post, the post's attachments in a strip
// under it, where a picture can be cropped (the crop takes its place) or
// removed. Save hands the edit to `onSave` once and closes the sheet; Cancel,
// Escape or any other way out closes it without saving, and the files picked
// for the edit are deleted then. The caller sets `message` (the screen's
// `editingMessage`) and opens the sheet; `dismissed` tells that it closed.
// Save is held back while the chat is not connected, since an edit that
// cannot go out would be lost.
Dialog {
    id: sheet

    property var message: ({})
    // (row id, text, entities, files, withFiles): the edit to send.
    property var onSave: null
    // An edit goes out at once: without a connection Save waits.
    property bool connected: true
    readonly property alias model: edit
    readonly property alias editor: editor
    readonly property alias cropSheet: cropSheet

    signal dismissed

    objectName: "editMessage.sheet"
    parent: Overlay.overlay
    anchors.centerIn: parent
    modal: true
    padding: 0
    implicitWidth: 680
    implicitHeight: 460
    width: Math.max(560, Math.min(implicitWidth, parent ? parent.width - 40 : implicitWidth))
    height: Math.max(360, Math.min(implicitHeight, parent ? parent.height - 40 : implicitHeight))
    closePolicy: Popup.CloseOnEscape

    EditSheetModel {
        id: edit
        message: sheet.message
        onSaveRequested: (id, text, entities, files, withFiles) => {
            if (sheet.onSave)
                sheet.onSave(id, text, entities, files, withFiles);
            sheet.close();
        }
    }

    onClosed: {
        edit.discardUnsavedFiles();
        dismissed();
    }
    // Also when the screen goes with the sheet still open.
    Component.onDestruction: edit.discardUnsavedFiles()

    // Crops a picture of the post; "Done" puts the crop in its place.
    PostCropSheet {
        id: cropSheet
        z: 10
        files: edit.files
        onFilesEdited: files => edit.replaceFiles(files)
    }

    header: ToolBar {
        background: Rectangle {
            color: AppPalette.gray6
        }
        RowLayout {
            anchors.fill: parent
            anchors.leftMargin: 8
            anchors.rightMargin: 8
            Button {
                objectName: "editMessage.cancel"
                flat: true
                text: qsTr("Cancel")
                onClicked: sheet.close()
            }
            Label {
                objectName: "editMessage.title"
                Layout.fillWidth: true
                horizontalAlignment: Text.AlignHCenter
                font.bold: true
                elide: Text.ElideRight
                text: edit.title
            }
            Button {
                objectName: "editMessage.save"
                highlighted: true
                enabled: edit.canSave && sheet.connected
                text: qsTr("Save")
                onClicked: edit.save()
            }
        }
    }

    contentItem: ColumnLayout {
        spacing: 0

        RichTextEditor {
            id: editor
            Layout.fillWidth: true
            Layout.alignment: Qt.AlignTop
            Layout.leftMargin: 12
            Layout.rightMargin: 12
            Layout.bottomMargin: 10
            placeholder: ""
            focusOnAppear: true
            showsBar: true
            identifier: "richEditor.text"
            submitOnReturn: false
            attachAction: edit.attachAllowed ? (() => edit.attach()) : null
            Component.onCompleted: setValue(edit.originalText, edit.originalEntities)
            onValueEdited: (text, entities) => edit.setValue(text, entities)
            onEscapePressed: sheet.close()
        }

        // The post's attachments, in the order they will be sent.
        ListView {
            id: strip
            objectName: "editMessage.strip"
            visible: edit.fileCount > 0
            Layout.fillWidth: true
            Layout.leftMargin: 12
            Layout.rightMargin: 12
            Layout.bottomMargin: 10
            implicitHeight: visible ? 96 : 0
            orientation: ListView.Horizontal
            ScrollBar.horizontal: ScrollBar {
                policy: ScrollBar.AsNeeded
            }
            spacing: 8
            clip: true
            // A list of its own to assistive technology, so that a point outside it
            // never finds a row it scrolled out of sight.
            Accessible.role: Accessible.List
            Accessible.name: qsTr("Attachments")
            model: edit.files
            delegate: Rectangle {
                id: tile
                required property var modelData
                required property int index
                // The tile's picture is on screen.
                readonly property bool shown: picture.status === Image.Ready
                objectName: "editMessage.file." + index
                width: 84
                height: 84
                radius: 6
                color: AppPalette.gray5
                clip: true
                Image {
                    id: picture
                    anchors.fill: parent
                    visible: status === Image.Ready
                    source: tile.modelData.preview
                    fillMode: Image.PreserveAspectCrop
                    asynchronous: true
                    sourceSize.width: 168
                }
                Label {
                    anchors.centerIn: parent
                    visible: tile.modelData.isVideo
                    style: Text.Outline
                    styleColor: "white"
                    text: "\u25B6"
                    font.pointSize: 18
                    color: AppPalette.secondaryText
                }
                ToolButton {
                    objectName: "editMessage.crop." + tile.index
                    visible: tile.modelData.canCrop
                    anchors.left: parent.left
                    anchors.bottom: parent.bottom
                    anchors.margins: 4
                    implicitWidth: 24
                    implicitHeight: 24
                    padding: 0
                    text: "\u2702"
                    ToolTip.visible: hovered
                    ToolTip.text: qsTr("Crop")
                    background: Rectangle {
                        radius: 12
                        color: "white"
                        opacity: 0.85
                    }
                    onClicked: cropSheet.request(tile.modelData)
                }
                ToolButton {
                    objectName: "editMessage.remove." + tile.index
                    anchors.top: parent.top
                    anchors.right: parent.right
                    implicitWidth: 24
                    implicitHeight: 24
                    anchors.margins: 4
                    padding: 0
                    text: "\u2715"
                    background: Rectangle {
                        radius: 12
                        color: "white"
                        opacity: 0.85
                    }
                    onClicked: edit.remove(tile.modelData.id)
                }
            }
        }

        // The editor and the strip keep to the top of the sheet.
        Item {
            Layout.fillHeight: true
        }
    }
}
