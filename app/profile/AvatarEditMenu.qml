pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Kandro.Account
import Kandro.Library
import Kandro.Ui

// "Add" or "Edit" beside the avatar: a picture from the files (a still one
// goes through the crop sheet, an animated one is fitted), a saved GIF or
// sticker, an emoji on a colour, a colour, who may see the avatar, or no
// avatar. It edits the view model's draft only; saving is the screen's.
RowLayout {
    id: control

    required property QtObject vm
    property bool showsVisibility: true
    // The crop sheet's picture while it is open.
    property url cropping: ""
    readonly property alias menu: menu
    readonly property alias visibilityChoices: visibilityMenu

    objectName: "avatar.control"
    spacing: 6

    BusyIndicator {
        objectName: "avatar.encoding"
        visible: control.vm.encoding
        running: visible
        implicitWidth: 24
        implicitHeight: 24
    }
    Button {
        id: edit
        objectName: "avatar.edit"
        text: control.vm.hasAvatar ? qsTr("Edit") : qsTr("Add")
        enabled: !control.vm.encoding
        onClicked: {
            control.arrangeMenu();
            menu.popup(edit, 0, edit.height);
        }

        Menu {
            id: menu
            objectName: "avatar.menu"
            MenuItem {
                objectName: "avatar.menu.gallery"
                text: qsTr("Choose from Gallery")
                onTriggered: control.vm.chooseFromGallery()
            }
            MenuItem {
                objectName: "avatar.menu.own"
                text: qsTr("Choose GIF or Sticker")
                onTriggered: ownSheet.open()
            }
            MenuItem {
                objectName: "avatar.menu.emoji"
                text: qsTr("Choose Emoji")
                onTriggered: emojiSheet.open()
            }
            MenuItem {
                objectName: "avatar.menu.color"
                text: qsTr("Choose Color")
                onTriggered: paletteSheet.open()
            }
        }
    }

    // The items that follow the draft, put into the menu as it opens: "Visible
    // to" only for a draft with an avatar on the profile screen, "Remove" for
    // any draft with an avatar.
    function arrangeMenu() {
        while (menu.count > 4)
            menu.takeItem(4);
        if (control.vm.hasAvatar && control.showsVisibility)
            menu.addMenu(visibilityMenu);
        if (control.vm.hasAvatar)
            menu.addItem(removeItem);
    }

    Menu {
        id: visibilityMenu
        objectName: "avatar.menu.visibility"
        title: qsTr("Visible to")
        Repeater {
            model: [0, 1]
            MenuItem {
                required property int modelData
                objectName: "avatar.menu.visibility" + modelData
                text: control.vm.visibilityTitle(modelData)
                checkable: true
                // Only me is not offered: nothing shows as chosen then.
                checked: control.vm.avatarVisibility === modelData
                onTriggered: control.vm.setAvatarVisibility(modelData)
            }
        }
    }
    // Kept out of the layout until the menu takes it.
    Item {
        visible: false
        MenuItem {
            id: removeItem
            objectName: "avatar.menu.remove"
            text: qsTr("Remove")
            // Destructive: drawn in red.
            palette.text: AppPalette.red
            onTriggered: control.vm.removeAvatar()
        }
    }

    Connections {
        target: control.vm
        function onCropRequested(picture) {
            control.cropping = picture;
            cropSheet.open();
        }
    }

    Popup {
        id: cropSheet
        objectName: "avatar.cropSheet"
        parent: Overlay.overlay
        anchors.centerIn: parent
        modal: true
        width: 420
        // Tall enough that the circle (the width less 32) clears the title
        // and the preview above it and the buttons below it.
        height: Math.min(600, parent.height - 24)
        padding: 0
        onClosed: control.cropping = ""
        contentItem: AvatarCropView {
            source: control.cropping
            onCanceled: cropSheet.close()
            onChosen: avatar => {
                cropSheet.close();
                control.vm.applyCrop(avatar);
            }
        }
    }

    GifStickerSheet {
        id: ownSheet
        objectName: "avatar.ownSheet"
        onFilePicked: file => control.vm.usePickedFile(file)
    }

    Popup {
        id: paletteSheet
        objectName: "avatar.paletteSheet"
        parent: Overlay.overlay
        anchors.centerIn: parent
        modal: true
        width: 320
        padding: 16
        contentItem: ColorPalette {
            selected: control.vm.avatarColor
            onPicked: color => {
                control.vm.applyColor(color);
                paletteSheet.close();
            }
            onCustom: color => control.vm.applyColor(color)
        }
    }

    Popup {
        id: emojiSheet
        objectName: "avatar.emojiSheet"
        parent: Overlay.overlay
        anchors.centerIn: parent
        modal: true
        width: 420
        padding: 16
        onAboutToShow: emojiPicker.seed()
        contentItem: EmojiAvatarPicker {
            id: emojiPicker
            vm: control.vm
            onDone: (emoji, color) => {
                control.vm.applyEmoji(emoji, color);
                emojiSheet.close();
            }
        }
    }
}
