pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import Kandro.Registration
import Kandro.Ui

// A policy page ("terms", "privacy" or "license") from the app's resources,
// in the current appearance. Links to the page's own sections scroll to them;
// other links open in the browser.
Flickable {
    id: flick

    property string page: ""
    readonly property string title: document.title

    objectName: "policy.flick"
    clip: true
    contentWidth: width
    contentHeight: text.implicitHeight
    ScrollBar.vertical: ScrollBar {}

    PolicyDocument {
        id: document
        resource: flick.page
        dark: AppPalette.dark
    }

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
