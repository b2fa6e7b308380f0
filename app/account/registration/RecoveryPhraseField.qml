pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Kandro.Account
import Kandro.Registration
import Kandro.Ui

// The field in which the user types or picks a recovery phrase: masked with
// a reveal button (`autofill`, for a phrase a password manager may hold) or
// a plain field of two to four lines, with up to three completions of the
// word being typed below it. The owner keeps the text: bind `text` and take
// `edited` back.
ColumnLayout {
    id: field

    property string text
    property bool autofill: true
    readonly property int wordCount: words.wordCount

    signal edited(string text)

    spacing: 8

    PhraseFieldModel {
        id: words
        text: field.text
    }

    Rectangle {
        objectName: "phrase.field"
        Layout.fillWidth: true
        implicitHeight: (field.autofill ? secure.implicitHeight : plain.implicitHeight) + 20
        radius: 10
        color: Qt.rgba(AppPalette.secondaryText.r, AppPalette.secondaryText.g,
                       AppPalette.secondaryText.b, 0.12)

        RevealableSecureField {
            id: secure
            visible: field.autofill
            anchors.fill: parent
            anchors.margins: 10
            title: qsTr("8 words")
            // Only the field on screen holds the words.
            text: field.autofill ? field.text : ""
            onEdited: t => field.edited(t)
        }
        ScrollView {
            id: plain
            visible: !field.autofill
            anchors.fill: parent
            anchors.margins: 10
            implicitHeight: Math.min(Math.max(area.implicitHeight, 2 * area.font.pixelSize * 1.4),
                                     4 * area.font.pixelSize * 1.4)
            TextArea {
                id: area
                placeholderText: qsTr("8 words")
                Accessible.name: placeholderText
                text: field.autofill ? "" : field.text
                wrapMode: TextEdit.Wrap
                font.family: "monospace"
                background: null
                inputMethodHints: Qt.ImhNoPredictiveText | Qt.ImhNoAutoUppercase
                onTextChanged: if (!field.autofill && text !== field.text)
                    field.edited(text)
            }
        }
    }

    RowLayout {
        objectName: "phrase.suggestions"
        visible: words.suggestions.length > 0
        Repeater {
            model: words.suggestions
            delegate: Button {
                required property string modelData
                objectName: "phrase.suggestion." + modelData
                text: modelData
                font.family: "monospace"
                onClicked: field.edited(words.accept(modelData))
            }
        }
    }
}
