pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Kandro.Library
import Kandro.Ui

// An emoji on a colour as the avatar: a live preview, the one-emoji field
// with the app's emoji panel (the catalogue with its search and the recent
// emoji) to pick from, the eight colours, and "Done", which reports the
// emoji and the colour. Opening seeds both from the draft.
ColumnLayout {
    id: picker

    required property QtObject vm
    property string emoji
    property string color: "#0A84FF"
    readonly property string validEmoji: vm.emojiFieldText(emoji) === emoji ? emoji : ""
    readonly property var colors: ["#0A84FF", "#30D158", "#FF9F0A", "#FF453A",
        "#BF5AF2", "#FF375F", "#64D2FF", "#8E8E93"]

    signal done(string emoji, string color)

    // Seeds the picker from the draft each time it is shown.
    function seed() {
        emoji = vm.hasAvatarEmoji ? vm.avatarEmoji : "";
        color = vm.avatarColor !== "" ? vm.avatarColor : "#0A84FF";
        field.text = emoji;
        field.forceActiveFocus();
    }

    objectName: "profile.emojiPicker"
    spacing: 16

    ProfileAvatar {
        objectName: "profile.emojiPicker.preview"
        Layout.alignment: Qt.AlignHCenter
        size: 96
        avatarColor: picker.color
        emoji: picker.validEmoji
        hasEmoji: picker.validEmoji !== ""
        initials: picker.vm.kandroId.length > 0 ? picker.vm.firstLetter(picker.vm.kandroId) : ""
        emojiFamily: picker.vm.emojiFontFamily
    }
    EmojiField {
        id: field
        vm: picker.vm
        Layout.fillWidth: true
        Layout.preferredHeight: 44
        Layout.leftMargin: 60
        Layout.rightMargin: 60
        onTextChanged: picker.emoji = text
    }
    // The emoji panel; a pick goes into the field, which keeps it alone.
    MediaPickerPanel {
        objectName: "profile.emojiPicker.panel"
        Layout.fillWidth: true
        Layout.preferredHeight: 230
        tabs: ["emoji"]
        onPicked: (kind, value) => {
            if (kind === "emoji")
                field.text = field.text + value;
        }
    }
    RowLayout {
        Layout.alignment: Qt.AlignHCenter
        spacing: 10
        Repeater {
            model: picker.colors
            Rectangle {
                required property string modelData
                required property int index
                objectName: "profile.emojiPicker.swatch" + index
                implicitWidth: 30
                implicitHeight: 30
                radius: 15
                color: AppPalette.colorFromHex(modelData) || "grey"
                border.width: picker.color === modelData ? 2 : 0
                border.color: palette.windowText
                readonly property bool ringed: picker.color === modelData
                TapHandler {
                    onTapped: picker.color = parent.modelData
                }
            }
        }
    }
    Button {
        objectName: "profile.emojiPicker.done"
        Layout.alignment: Qt.AlignHCenter
        text: qsTr("Done")
        highlighted: true
        enabled: picker.validEmoji !== ""
        onClicked: {
            const kept = picker.vm.emojiFieldText(picker.emoji);
            if (kept !== "" && kept === picker.emoji)
                picker.done(kept, picker.color);
        }
    }
}
