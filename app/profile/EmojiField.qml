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
    placeholderText: qsTr("Click an emoji")
    Accessible.name: placeholderText
    horizontalAlignment: TextInput.AlignHCenter
    font.pixelSize: 32
    font.family: vm.emojiFontFamily !== "" ? vm.emojiFontFamily : Qt.application.font.family
    background: null
    // The style hides a centred field's placeholder while the field has the
    // keyboard focus, and this field takes the focus as soon as it is shown,
    // so its hint would never be seen: it is drawn here instead, whenever the
    // field is empty. Screen readers have it as the field's description.
    placeholderTextColor: "transparent"

    Text {
        objectName: "profile.emojiField.hint"
        x: field.leftPadding
        y: field.topPadding
        width: field.width - field.leftPadding - field.rightPadding
        height: field.height - field.topPadding - field.bottomPadding
        text: field.placeholderText
        color: field.palette.placeholderText
        font.pixelSize: field.font.pixelSize
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
        elide: Text.ElideRight
        visible: field.length === 0 && field.preeditText === ""
        Accessible.ignored: true
    }
    onTextChanged: {
        const kept = vm.emojiFieldText(text);
        if (kept !== text)
            text = kept;
    }
    Component.onCompleted: forceActiveFocus()
}
