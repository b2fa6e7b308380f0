import QtQuick
import QtQuick.Controls

// A sheet for a screen whose content arrives with a later part of the app:
// the frame, an honest note, and a Close button.
Dialog {
    id: sheet

    property bool shown: false
    property string message
    signal dismissed

    parent: Overlay.overlay
    anchors.centerIn: parent
    modal: true
    width: Math.min(460, parent ? parent.width - 40 : 460)
    contentWidth: width - leftPadding - rightPadding
    onShownChanged: shown ? open() : close()
    onClosed: dismissed()

    Label {
        width: sheet.contentWidth
        wrapMode: Text.WordWrap
        text: sheet.message
    }
    footer: DialogButtonBox {
        Button {
            text: qsTr("Close")
            DialogButtonBox.buttonRole: DialogButtonBox.RejectRole
        }
    }
}
