pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts

// The frame of a screen whose content arrives with a later part of the app:
// its title and a plain statement that nothing is shown yet.
Pane {
    id: screen

    property string title
    property string message
    property string symbolName

    ColumnLayout {
        anchors.centerIn: parent
        width: Math.min(parent.width - 32, 420)
        spacing: 10

        SymbolImage {
            Layout.alignment: Qt.AlignHCenter
            visible: screen.symbolName !== ""
            name: screen.symbolName
            color: palette.placeholderText
            pointSize: 26
        }
        Label {
            objectName: "unavailable.title"
            Layout.fillWidth: true
            horizontalAlignment: Text.AlignHCenter
            text: screen.title
            font.bold: true
            font.pointSize: 13
            wrapMode: Text.WordWrap
        }
        Label {
            objectName: "unavailable.message"
            Layout.fillWidth: true
            horizontalAlignment: Text.AlignHCenter
            text: screen.message
            color: palette.placeholderText
            wrapMode: Text.WordWrap
        }
    }
}
