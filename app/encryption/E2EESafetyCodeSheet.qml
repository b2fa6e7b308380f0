pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import Kandro.Encryption

// The safety-code sheet of a chat with `peer`: loads the code through the
// verification store as it opens (and again when the peer changes) and shows
// it; Done closes it.
Dialog {
    id: sheet

    property string peer
    // The chat's title (the dialog's own title stays empty).
    property string chatTitle
    // The verification store (E2EEVerifyStore, or one of the tests).
    property QtObject store: E2EEVerifyStore
    // A safetyCode value, or undefined until one is loaded.
    property var code: undefined

    objectName: "safety.sheet"
    parent: Overlay.overlay
    anchors.centerIn: parent
    modal: true
    focus: true
    padding: 0
    width: Math.min(460, parent ? parent.width - 40 : 460)
    height: parent ? parent.height - 40 : 760

    function load() {
        code = store ? store.safetyCodeOf(peer) : undefined;
    }

    onAboutToShow: load()
    onPeerChanged: if (visible)
        load()

    contentItem: ScrollView {
        clip: true
        contentWidth: availableWidth
        // Shown whenever the content is taller than the sheet, so that the
        // digits and Done below the board are not missed.
        ScrollBar.vertical.policy: contentHeight > height ? ScrollBar.AlwaysOn : ScrollBar.AsNeeded

        E2EESafetyCodeContent {
            width: parent ? parent.width : 420
            title: sheet.chatTitle
            code: sheet.code
            onDone: sheet.close()
        }
    }
}
