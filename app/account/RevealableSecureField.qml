pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Kandro.Ui

// The app's password input: a secret field with an eye button that shows
// the typed text in plain form and hides it again. The caller owns the text:
// bind `text` and take `edited` back into its own string, and empty it when
// the secret is no longer needed.
RowLayout {
    id: field

    property string title
    property string text
    property bool isRevealed: false
    readonly property string symbolName: isRevealed ? "eye.slash" : "eye"
    property alias inputEnabled: input.enabled
    // The keyboard is in the field: the person may be typing the secret.
    readonly property bool typing: input.activeFocus

    signal edited(string text)
    signal accepted

    function toggleReveal() {
        isRevealed = !isRevealed;
    }

    spacing: 4

    SecretField {
        id: input
        objectName: "secureField.input"
        Layout.fillWidth: true
        placeholderText: field.title
        text: field.text
        revealed: field.isRevealed
        onTextEdited: field.edited(text)
        onAccepted: field.accepted()
    }

    ToolButton {
        objectName: "secureField.eye"
        Accessible.name: field.isRevealed ? qsTr("Hide") : qsTr("Show")
        flat: true
        focusPolicy: Qt.NoFocus
        Layout.preferredWidth: 28
        onClicked: field.toggleReveal()
        contentItem: SymbolImage {
            name: field.symbolName
            color: palette.placeholderText
            pointSize: 11
        }
    }
}
