import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Kandro.Groups
import Kandro.Profile
import Kandro.Ui

// The edit sheet of a group or channel: its picture (a colour, an emoji on a
// colour, or none), name and description; "Save" sends only what changed
// and keeps the sheet open with the failure in red. The opener closes the
// sheet on `dismissed`.
Page {
    id: view

    property var appViewModel: null
    property var chatViewModel: null
    property string chatId: ""
    readonly property alias model: edit

    signal dismissed

    objectName: "groupEdit"
    padding: 0
    Component.onCompleted: edit.load()

    GroupEditModel {
        id: edit
        appViewModel: view.appViewModel
        chatViewModel: view.chatViewModel
        chatId: view.chatId
        onDismissRequested: view.dismissed()
    }

    readonly property var colors: ["#007AFF", "#34C759", "#FF9500", "#FF2D55", "#AF52DE", "#5AC8FA"]

    header: ToolBar {
        RowLayout {
            anchors.fill: parent
            anchors.leftMargin: 8
            anchors.rightMargin: 8
            ToolButton {
                objectName: "groupEdit.cancel"
                text: qsTr("Cancel")
                onClicked: view.dismissed()
            }
            Label {
                Layout.fillWidth: true
                horizontalAlignment: Text.AlignHCenter
                text: qsTr("Edit")
                font.bold: true
            }
            BusyIndicator {
                visible: edit.busy
                running: edit.busy
                Layout.preferredWidth: 28
                Layout.preferredHeight: 28
            }
            ToolButton {
                objectName: "groupEdit.save"
                visible: !edit.busy
                enabled: edit.canSave
                text: qsTr("Save")
                onClicked: edit.save()
            }
        }
    }

    ColumnLayout {
        anchors.fill: parent
        anchors.margins: 16
        spacing: 10

        Rectangle {
            objectName: "groupEdit.avatar"
            Layout.alignment: Qt.AlignHCenter
            width: 100
            height: 100
            radius: 50
            color: edit.pictureColor.length > 0 ? edit.pictureColor
                                                : Qt.rgba(0, 0.48, 1, 0.2)
            Label {
                anchors.centerIn: parent
                text: edit.pictureEmoji.length > 0 ? edit.pictureEmoji
                                                   : (edit.hasPicture ? "\u25A3" : edit.initial)
                font.pixelSize: 40
                font.bold: true
                color: edit.pictureColor.length > 0 ? "white" : AppPalette.blue
            }
        }
        RowLayout {
            Layout.alignment: Qt.AlignHCenter
            Repeater {
                model: view.colors
                delegate: RoundButton {
                    required property string modelData
                    required property int index
                    objectName: "groupEdit.color." + index
                    width: 28
                    height: 28
                    palette.button: modelData
                    onClicked: edit.chooseColor(modelData)
                }
            }
            Button {
                objectName: "groupEdit.gallery"
                text: qsTr("Choose from Gallery")
                onClicked: edit.chooseFromGallery()
            }
            Button {
                objectName: "groupEdit.emoji"
                text: qsTr("Choose Emoji")
                onClicked: emojiSheet.open()
            }
            Button {
                objectName: "groupEdit.removePicture"
                visible: edit.mayRemovePicture
                text: qsTr("Remove")
                onClicked: edit.removePicture()
            }
        }

        Label {
            text: edit.nameTitle
            font.bold: true
            color: AppPalette.secondaryText
        }
        TextField {
            objectName: "groupEdit.name"
            Layout.fillWidth: true
            placeholderText: edit.nameTitle
            Accessible.name: placeholderText
            text: edit.name
            // The model cuts the text; the binding shows the cut one.
            onTextChanged: if (text !== edit.name) edit.name = text
        }
        Label {
            text: qsTr("Description")
            font.bold: true
            color: AppPalette.secondaryText
        }
        FramedTextArea {
            objectName: "groupEdit.desc"
            Layout.fillWidth: true
            Layout.minimumHeight: 2 * font.pixelSize * 1.4
            Layout.maximumHeight: 8 * font.pixelSize * 1.4
            placeholderText: qsTr("Description")
            wrapMode: TextEdit.Wrap
            text: edit.desc
            onTextChanged: if (text !== edit.desc) edit.desc = text
        }
        Label {
            objectName: "groupEdit.error"
            Layout.fillWidth: true
            visible: edit.hasError
            text: edit.errorText
            textFormat: Text.PlainText
            color: "red"
            wrapMode: Text.Wrap
        }
        Item {
            Layout.fillHeight: true
        }
    }

    // The emoji on a colour, picked as on the profile: the picker reads the
    // draft through this stand-in and hands its choice to the model.
    QtObject {
        id: emojiDraft
        readonly property string kandroId: edit.name
        readonly property string emojiFontFamily: edit.emojiFontFamily
        readonly property bool hasAvatarEmoji: edit.pictureEmoji !== ""
        readonly property string avatarEmoji: edit.pictureEmoji
        readonly property string avatarColor: edit.pictureColor
        function emojiFieldText(text) {
            return edit.emojiFieldText(text);
        }
        function firstLetter(name) {
            return edit.firstLetter(name);
        }
    }

    Popup {
        id: emojiSheet
        objectName: "groupEdit.emojiSheet"
        parent: Overlay.overlay
        anchors.centerIn: parent
        modal: true
        width: 420
        padding: 16
        onAboutToShow: emojiPicker.seed()
        contentItem: EmojiAvatarPicker {
            id: emojiPicker
            vm: emojiDraft
            onDone: (emoji, color) => {
                edit.chooseEmoji(emoji, color);
                emojiSheet.close();
            }
        }
    }
}
