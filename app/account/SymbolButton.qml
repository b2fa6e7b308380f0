pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts

// A button labelled with its symbol and then its text, both at its leading
// edge and in the button's text colour (a destructive one sets
// palette.buttonText to red).
Button {
    id: button

    // The symbol's name, as SymbolImage takes it.
    property string symbol
    // Whether a file draws `symbol`.
    readonly property bool symbolShown: glyph.known

    contentItem: RowLayout {
        spacing: 8
        SymbolImage {
            id: glyph
            name: button.symbol
            color: button.palette.buttonText
            pointSize: 13
        }
        Label {
            Layout.fillWidth: true
            text: button.text
            color: button.palette.buttonText
            elide: Text.ElideRight
        }
    }
}
