import QtQuick
import QtQuick.Controls

// The field of a secret (a password, a recovery phrase): its text shows as
// dots unless `revealed`, it is reported to screen readers as a password
// field, and what they can read of it is what the screen shows, never the
// secret. (Qt 6.4 reads a text field's accessible text from its `text`
// property, echo mode or not; an item's `textDocument` property comes first,
// so the field offers one holding its displayed text.) The owner clears
// `text` once the flow is done with the secret.
TextField {
    id: field

    property bool revealed: false
    // What accessibility clients read as the field's text. An alias: it is
    // read as the field is made, and must then be absent rather than empty.
    readonly property alias textDocument: shown.textDocument

    // Named after what it asks for; a caller with a label of its own names
    // it after that. (Qt 6.4 keeps a password field's name off the
    // accessibility bus, where its placeholder is its description.)
    Accessible.name: placeholderText
    echoMode: revealed ? TextInput.Normal : TextInput.Password
    inputMethodHints: Qt.ImhNoPredictiveText | Qt.ImhNoAutoUppercase | Qt.ImhSensitiveData

    TextEdit {
        id: shown
        visible: false
        text: field.displayText
        Accessible.ignored: true
    }
}
