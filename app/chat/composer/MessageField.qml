import QtQuick
import QtQuick.Controls
import Kandro.Composer

// The message field: a plain text area that grows with its text up to
// `maxLines` lines and then scrolls. It is the one piece the rich-text editor
// replaces, so it talks to the composer only through `text`, `textEdited`,
// `submitted` and `submitOnReturn`.
ScrollView {
    id: messageField

    // The composer's text; setting it from outside keeps the cursor at the end.
    property string text
    property bool submitOnReturn: false
    property int maxLines: 14
    property string placeholder: qsTr("Message")
    readonly property alias area: area
    readonly property alias fieldFocused: area.activeFocus

    // The user changed the text.
    signal textEdited(string text)
    // Return (when it sends) or Ctrl+Return.
    signal submitted
    // The Up arrow in an empty field.
    signal emptyUp

    function forceFieldFocus() {
        area.forceActiveFocus();
    }

    implicitHeight: Math.min(area.implicitHeight, maxLines * area.font.pixelSize * 1.3 + area.topPadding + area.bottomPadding)
    ScrollBar.horizontal.policy: ScrollBar.AlwaysOff

    onTextChanged: {
        if (area.text !== text) {
            area.text = text;
            area.cursorPosition = area.length;
        }
    }

    TextArea {
        id: area
        objectName: "chatDetail.messageField"
        placeholderText: messageField.placeholder
        textFormat: TextEdit.PlainText
        wrapMode: TextEdit.Wrap
        background: null
        selectByMouse: true
        font.pixelSize: 13

        onTextChanged: {
            if (text !== messageField.text) {
                messageField.textEdited(text);
            }
        }

        // New lines are put in by hand so that Shift+Return gives a plain
        // line break and not a paragraph separator.
        Keys.onPressed: event => {
            if (event.key === Qt.Key_Up && area.length === 0) {
                event.accepted = true;
                messageField.emptyUp();
                return;
            }
            if (event.key !== Qt.Key_Return && event.key !== Qt.Key_Enter) {
                return;
            }
            event.accepted = true;
            if (SendKey.submits(event.key, event.modifiers, messageField.submitOnReturn)) {
                messageField.submitted();
                return;
            }
            if (area.selectedText.length > 0) {
                area.remove(area.selectionStart, area.selectionEnd);
            }
            area.insert(area.cursorPosition, "\n");
        }
    }
}
