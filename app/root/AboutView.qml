import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Kandro.Root
import Kandro.Ui

// The about sheet: the app's name and version.
Dialog {
    id: about

    property bool shown: false
    signal dismissed

    parent: Overlay.overlay
    anchors.centerIn: parent
    modal: true
    onShownChanged: shown ? open() : close()
    onClosed: dismissed()

    ColumnLayout {
        spacing: 8
        SymbolImage {
            Layout.alignment: Qt.AlignHCenter
            name: "bubble.left.and.bubble.right"
            color: AppPalette.blue
            pointSize: 28
        }
        Label {
            Layout.alignment: Qt.AlignHCenter
            text: "Kandro"
            font.bold: true
            font.pointSize: 16
        }
        Label {
            objectName: "about.version"
            Layout.alignment: Qt.AlignHCenter
            text: qsTr("Version %1").arg(Qt.application.version)
            color: AppPalette.secondaryText
        }
    }
    footer: DialogButtonBox {
        Button {
            text: qsTr("OK")
            DialogButtonBox.buttonRole: DialogButtonBox.AcceptRole
        }
    }
}
