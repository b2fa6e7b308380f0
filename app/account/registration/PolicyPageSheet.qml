import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Kandro.Registration
import Kandro.Ui

// A policy page ("terms", "privacy" or "license") from the app's resources in
// a sheet: the title, the page in the current appearance, and Close. Links to
// the page's own sections scroll to them; other links open in the browser.
Dialog {
    id: sheet

    property string page: ""
    signal dismissed

    parent: Overlay.overlay
    anchors.centerIn: parent
    modal: true
    width: Math.min(640, parent ? parent.width - 40 : 640)
    height: Math.min(620, parent ? parent.height - 40 : 620)
    title: document.title
    onPageChanged: page !== "" ? open() : close()
    onClosed: dismissed()

    PolicyDocument {
        id: document
        resource: sheet.page
        dark: AppPalette.dark
    }

    Flickable {
        id: flick
        objectName: "policy.flick"
        anchors.fill: parent
        clip: true
        contentWidth: width
        contentHeight: text.implicitHeight
        ScrollBar.vertical: ScrollBar {}

        TextEdit {
            id: text
            objectName: "policy.text"
            width: flick.width - 12
            readOnly: true
            selectByMouse: true
            textFormat: TextEdit.RichText
            wrapMode: TextEdit.WordWrap
            color: palette.text
            text: document.html
            onLinkActivated: link => {
                if (document.openLink(link))
                    return;
                const at = document.anchorPosition(text.textDocument, link.substring(1));
                if (at >= 0)
                    flick.contentY = Math.max(0, Math.min(text.positionToRectangle(at).y,
                                                          flick.contentHeight - flick.height));
            }
            HoverHandler {
                cursorShape: text.hoveredLink !== "" ? Qt.PointingHandCursor : Qt.IBeamCursor
            }
        }
    }
    footer: DialogButtonBox {
        Button {
            objectName: "policy.close"
            text: qsTr("Close")
            DialogButtonBox.buttonRole: DialogButtonBox.RejectRole
        }
    }
}
