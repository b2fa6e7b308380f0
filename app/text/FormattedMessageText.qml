import QtQuick
import QtQuick.Controls
import Kandro.Text
import Kandro.Ui

// A message text with its formatting. Hidden spoilers are covered by moving
// dots until one tap reveals them all; links that the formatting defines are
// confirmed in a sheet before they open, addresses found in the plain text
// open at once. Only web addresses are ever handed on.
Item {
    id: root

    property string text: ""
    // The formatting: a list of {type, offset, length, url?}.
    property var entities: []
    property real maximumWidth: 400
    property alias font: item.font
    // The colours the text is drawn in (colors.color, colors.accentColor, …).
    readonly property alias colors: item.colors
    // Where the sheet is shown (the window's overlay by default).
    property Item sheetParent: null
    // Opens a web address outside the app; the surroundings may replace it.
    property var openExternally: function (url) {
        Qt.openUrlExternally(url);
    }

    readonly property alias lineCount: item.lineCount
    readonly property alias selectedText: item.selectedText
    readonly property alias spoilerHidden: item.spoilerHidden
    readonly property alias textItem: item
    // The link waiting for confirmation (a map of FormattedTextItem.readLink)
    // or null.
    property var pendingLink: null

    function selectAll() {
        item.selectAll();
    }

    // Back to how a new text stands, before it shows another message's:
    // spoilers hidden, nothing selected, no link waiting (its sheet closes).
    function reset() {
        revealAnimation.stop();
        item.reveal = 0;
        item.deselect();
        pendingLink = null;
    }

    function handleLink(url) {
        if (item.isInternalLink(url)) {
            const link = item.readLink(url);
            if (link.valid)
                root.pendingLink = link;
            return;
        }
        if (item.isWebLink(url))
            root.openExternally(url);
    }

    implicitWidth: item.implicitWidth
    implicitHeight: item.implicitHeight

    FormattedTextItem {
        id: item
        objectName: item.spoilerHidden ? "message.spoilerHidden" : "message.text"
        // Hidden spoilers stay hidden from screen readers too.
        Accessible.role: Accessible.StaticText
        Accessible.name: item.spoilerHidden ? item.maskingSpoilers(root.text, root.entities) : root.text
        Accessible.description: AccessibleIds.of(objectName)
        anchors.fill: parent
        text: root.text
        entities: root.entities
        maximumWidth: root.maximumWidth
        onLinkActivated: url => root.handleLink(url)
        onRevealRequested: revealAnimation.start()

        NumberAnimation {
            id: revealAnimation
            target: item
            property: "reveal"
            to: 1
            duration: 350
            easing.type: Easing.OutCubic
        }
    }

    Loader {
        active: root.pendingLink !== null
        sourceComponent: LinkConfirmSheet {
            parent: root.sheetParent ? root.sheetParent : Overlay.overlay
            link: root.pendingLink
            openExternally: root.openExternally
            onClosed: root.pendingLink = null
            Component.onCompleted: open()
        }
    }
}
