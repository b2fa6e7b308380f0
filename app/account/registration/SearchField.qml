pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Kandro.Account
import Kandro.Ui

// The app's one search box: a rounded, tinted bar with a magnifying glass, a
// plain text field and a clear button that shows while the field has text or
// focus. The caller owns the text: bind `text` and take `edited` back; the
// screen decides what the text filters. A tap anywhere on the bar focuses
// the field.
Item {
    id: bar

    property string text
    property string prompt
    readonly property bool focused: input.activeFocus

    signal edited(string text)

    // The clear button: empties the text and keeps the caret in the field; on
    // an empty field it gives the focus up.
    function clear() {
        if (bar.text !== "") {
            bar.edited("");
            input.forceActiveFocus();
        } else {
            input.focus = false;
        }
    }

    function focusField() {
        input.forceActiveFocus();
    }

    implicitWidth: 300
    implicitHeight: 36 + 4 + 8

    Rectangle {
        id: fill
        objectName: "search.bar"
        anchors.fill: parent
        anchors.leftMargin: 16
        anchors.rightMargin: 16
        anchors.topMargin: 4
        anchors.bottomMargin: 8
        radius: 10
        color: Qt.rgba(118 / 255, 118 / 255, 128 / 255, AppPalette.dark ? 0.24 : 0.12)

        TapHandler {
            onTapped: bar.focusField()
        }

        RowLayout {
            anchors.fill: parent
            anchors.leftMargin: 8
            anchors.rightMargin: 8
            spacing: 6

            SymbolImage {
                name: "magnifyingglass"
                color: AppPalette.secondaryText
                pointSize: 11
            }
            TextField {
                id: input
                objectName: "search.field"
                Layout.fillWidth: true
                background: null
                leftPadding: 0
                rightPadding: 0
                placeholderText: bar.prompt
                Accessible.name: placeholderText
                text: bar.text
                inputMethodHints: Qt.ImhNoPredictiveText
                onTextEdited: bar.edited(text)
            }
            ToolButton {
                objectName: "search.clear"
                Accessible.name: qsTr("Clear")
                visible: bar.text !== "" || input.activeFocus
                flat: true
                focusPolicy: Qt.NoFocus
                Layout.preferredWidth: 24
                Layout.preferredHeight: 24
                onClicked: bar.clear()
                contentItem: SymbolImage {
                    name: "xmark.circle.fill"
                    color: AppPalette.secondaryText
                    pointSize: 11
                }
            }
        }
    }
}
