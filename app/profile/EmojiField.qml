pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls

// A large centred field that holds at most one emoji: whatever is typed or
// pasted is cut to its last character, and dropped when that is not a single
// emoji. It takes the keyboard focus when shown.
TextField {
    id: field

    // The profile view model, whose emoji rules the field follows.
    required property QtObject vm

    objectName: "profile.emojiField"
    placeholderText: qsTr("Tap an emoji")
    horizontalAlignment: TextInput.AlignHCenter
    font.pixelSize: 32
    font.family: vm.emojiFontFamily !== "" ? vm.emojiFontFamily : Qt.application.font.family
    background: null
    onTextChanged: {
        const kept = vm.emojiFieldText(text);
        if (kept !== text)
            text = kept;
    }
    Component.onCompleted: forceActiveFocus()
}
