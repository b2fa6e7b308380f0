pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Kandro.Account
import Kandro.Ui

// A bordered button with an optional symbol before its title, in a tint;
// `prominent` fills it with the tint instead of outlining it.
Button {
    id: button

    property string symbol
    property color tint: AppPalette.blue
    property bool prominent: false
    property bool bold: false
    property bool small: false
    property bool busy: false

    padding: small ? 4 : 6
    leftPadding: small ? 8 : 12
    rightPadding: small ? 8 : 12
    font.pointSize: small ? 9 : 11
    font.bold: bold

    contentItem: RowLayout {
        spacing: 4
        BusyIndicator {
            visible: button.busy
            running: button.busy
            Layout.preferredWidth: 16
            Layout.preferredHeight: 16
        }
        SymbolImage {
            visible: !button.busy && button.symbol.length > 0
            name: button.symbol
            pointSize: button.font.pointSize
            color: button.prominent ? "white" : button.tint
        }
        Label {
            visible: !button.busy
            text: button.text
            font: button.font
            color: button.prominent ? "white" : button.tint
        }
    }
    background: Rectangle {
        radius: 6
        color: button.prominent ? button.tint : Qt.rgba(button.tint.r, button.tint.g, button.tint.b,
                                                         button.down ? 0.3 : 0.14)
        opacity: button.enabled ? (button.down && button.prominent ? 0.8 : 1.0) : 0.4
    }
}
