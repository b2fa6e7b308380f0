import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Kandro.Profile
import Kandro.Ui

// The own gallery on the profile screen: the editable strip, "Add Photo"
// with the count of used and allowed places, and the "Photo not added"
// alert for whatever could not be added.
ColumnLayout {
    id: editorView

    property string kandroId
    property var store: null
    property bool active: true
    readonly property alias model: mediaModel
    readonly property int limit: mediaModel.limit

    objectName: "profileMedia.editor"
    spacing: 10

    ProfileMediaEditorModel {
        id: mediaModel
        services: ProfileServices
        kandroId: editorView.kandroId
        store: editorView.store
    }
    Component.onCompleted: if (active)
        mediaModel.appeared()

    ProfileMediaStrip {
        Layout.fillWidth: true
        visible: mediaModel.count > 0
        editor: mediaModel
        editable: true
        onOpened: mediaId => {
            gallerySheet.startOn = mediaId;
            gallerySheet.open();
        }
    }
    RowLayout {
        Button {
            id: add
            objectName: "profileMedia.add"
            text: qsTr("Add Photo")
            enabled: mediaModel.canAdd
            onClicked: addMenu.popup(add, 0, add.height)
            Menu {
                id: addMenu
                MenuItem {
                    objectName: "profileMedia.add.gallery"
                    text: qsTr("Choose from Gallery")
                    onTriggered: mediaModel.chooseFromGallery()
                }
                MenuItem {
                    objectName: "profileMedia.add.own"
                    text: qsTr("Choose GIF or Sticker")
                    onTriggered: ownSheet.open()
                }
            }
        }
        BusyIndicator {
            objectName: "profileMedia.busy"
            visible: mediaModel.encoding || mediaModel.changing
            running: visible
            implicitWidth: 24
            implicitHeight: 24
        }
        Label {
            objectName: "profileMedia.counter"
            visible: !(mediaModel.encoding || mediaModel.changing)
            text: mediaModel.counter
            color: AppPalette.secondaryText
        }
    }

    GifStickerSheet {
        id: ownSheet
        objectName: "profileMedia.ownSheet"
        onFilePicked: file => mediaModel.addGalleryFile(file)
    }

    Popup {
        id: gallerySheet
        objectName: "profileMedia.gallerySheet"
        property string startOn
        parent: Overlay.overlay
        anchors.centerIn: parent
        modal: true
        width: 600
        height: 640
        padding: 0
        contentItem: Loader {
            active: gallerySheet.visible
            sourceComponent: ProfileGallery {
                editor: mediaModel
                current: gallerySheet.startOn
                canDelete: true
                onClosed: gallerySheet.close()
            }
        }
    }

    Dialog {
        objectName: "profileMedia.alert"
        parent: Overlay.overlay
        anchors.centerIn: parent
        modal: true
        title: qsTr("Photo not added")
        width: Math.min(420, parent ? parent.width - 40 : 420)
        visible: mediaModel.hasError
        standardButtons: Dialog.Ok
        onClosed: mediaModel.dismissError()
        Label {
            objectName: "profileMedia.alert.message"
            text: mediaModel.error
            textFormat: Text.PlainText
        }
    }
}
