pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Kandro.Account
import Kandro.Ui

// The detail column's content while no chat is open: the app's name under
// the chat bubbles. It steps aside while something of the window's overlay
// (an open popup, or the dimmer of a modal one) lies over it: the alerts are
// centred in the window and the placeholder in the detail column, so an
// alert's edge cut the title down to a stray letter beside the alert.
ColumnLayout {
    id: placeholder

    // Whether the detail column shows the placeholder.
    property bool shown: true
    readonly property bool underPopup: {
        const overlay = Overlay.overlay;
        if (!overlay || !parent)
            return false;
        const origin = parent.mapToItem(overlay, x, y);
        for (let i = 0; i < overlay.children.length; ++i) {
            const kid = overlay.children[i];
            if (kid.visible && kid.opacity > 0 && kid.x < origin.x + width && origin.x < kid.x + kid.width
                    && kid.y < origin.y + height && origin.y < kid.y + kid.height)
                return true;
        }
        return false;
    }

    visible: shown && !underPopup
    spacing: 10

    SymbolImage {
        Layout.alignment: Qt.AlignHCenter
        name: "bubble.left.and.bubble.right"
        color: AppPalette.secondaryText
        pointSize: 30
    }
    Label {
        Layout.alignment: Qt.AlignHCenter
        // The app's name, never translated.
        text: "Kandro"
        color: AppPalette.secondaryText
        font.bold: true
        font.pointSize: 16
    }
}
