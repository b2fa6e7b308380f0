import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Kandro.Account
import Kandro.SharedContent
import Kandro.MediaView
import Kandro.MessageRows
import Kandro.Ui

// The items of one kind that a chat has shared: square tiles for pictures,
// videos and GIFs, rows for voice and video messages and for files. The
// page draws its own header with the back button and the menu (select,
// delete all, delete the selection, cancel); a long press selects one item,
// and every deletion is confirmed first.
//
// At the keyboard the tiles (or the rows) are one stop of Tab; the arrows
// move between them, Return or Space opens the focused item as a click does
// (while selecting, marks it), and the Menu key opens its menu.
Page {
    id: page

    required property var appViewModel
    property var chatViewModel: null
    required property string chatId
    required property string section
    // The app's voice player and chain, or null.
    property QtObject notes: null

    readonly property alias items: shared
    // The sheet hides its own bar under this page.
    readonly property bool ownHeader: true
    readonly property bool selecting: shared.deletion.selecting

    signal closed

    objectName: "shared.list." + section
    title: shared.title

    SharedMediaListModel {
        id: shared
        services: SharedContentServices
        appViewModel: page.appViewModel
        chatViewModel: page.chatViewModel
        chatId: page.chatId
        section: page.section
    }
    FileTransfers {
        id: fileTransfers
        services: MessageRowsServices
        chatViewModel: page.chatViewModel
    }

    Component.onCompleted: shared.reload()

    header: ToolBar {
        RowLayout {
            anchors.fill: parent
            anchors.leftMargin: 14
            anchors.rightMargin: 14
            spacing: 10
            ToolButton {
                objectName: "shared.back"
                Accessible.name: qsTr("Back")
                implicitWidth: 28
                implicitHeight: 28
                onClicked: page.closed()
                contentItem: SymbolImage {
                    name: "chevron.left"
                    color: AppPalette.blue
                }
            }
            Label {
                text: shared.title
                font.bold: true
            }
            Item {
                Layout.fillWidth: true
            }
            ToolButton {
                id: menuButton
                objectName: "shared.menu"
                enabled: shared.count > 0
                onClicked: headerMenu.open()
                contentItem: SymbolImage {
                    name: "ellipsis.circle"
                    color: menuButton.enabled ? AppPalette.blue : AppPalette.secondaryText
                }
                Menu {
                    id: headerMenu
                    y: menuButton.height
                    Repeater {
                        model: shared.deletion.headerMenu
                        delegate: MenuItem {
                            required property string modelData
                            objectName: "shared.menu." + modelData
                            text: {
                                switch (modelData) {
                                case "select":
                                    return qsTr("Select");
                                case "deleteAll":
                                    return qsTr("Delete All");
                                case "deleteSelected":
                                    return qsTr("Delete (%1)").arg(shared.deletion.selectedCount);
                                default:
                                    return qsTr("Cancel");
                                }
                            }
                            onTriggered: page.headerAction(modelData)
                        }
                    }
                }
            }
        }
    }

    // The media opened from the list: the list shows its own viewer, over
    // the whole window and above the sheet that holds the list (the window's
    // viewer lies under the sheet).
    function showViewer(path, isVideo, loops) {
        viewerPopup.viewed = {
            "path": path,
            "isVideo": isVideo,
            "loops": loops
        };
        viewerPopup.open();
    }
    Popup {
        id: viewerPopup
        objectName: "shared.viewer"
        property var viewed: null
        parent: Overlay.overlay
        x: 0
        y: 0
        width: parent ? parent.width : 0
        height: parent ? parent.height : 0
        padding: 0
        modal: true
        focus: true
        closePolicy: Popup.NoAutoClose
        background: null
        onClosed: viewed = null
        contentItem: Loader {
            active: viewerPopup.viewed !== null
            focus: active
            sourceComponent: MediaViewer {
                path: viewerPopup.viewed.path
                isVideo: viewerPopup.viewed.isVideo
                loops: viewerPopup.viewed.loops
                onCloseRequested: viewerPopup.close()
            }
        }
    }

    function headerAction(entry) {
        switch (entry) {
        case "select":
            shared.deletion.startSelecting();
            break;
        case "deleteAll":
            shared.deletion.confirmAll();
            break;
        case "deleteSelected":
            shared.deletion.confirmSelected();
            break;
        case "cancel":
            shared.deletion.cancelSelection();
            break;
        }
    }

    // The item menu: nothing while selecting.
    Menu {
        id: itemMenu
        property string rowId
        MenuItem {
            objectName: "shared.item.select"
            text: qsTr("Select")
            onTriggered: shared.deletion.selectItem(itemMenu.rowId)
        }
        MenuItem {
            objectName: "shared.item.delete"
            text: qsTr("Delete")
            onTriggered: shared.deletion.confirmItem(itemMenu.rowId)
        }
    }
    // Under the item `at` when given (the keyboard's), else at the pointer.
    function showItemMenu(rowId, at) {
        if (shared.deletion.selecting)
            return;
        itemMenu.rowId = rowId;
        if (at)
            itemMenu.popup(at, 0, at.height);
        else
            itemMenu.popup();
    }

    Label {
        objectName: "shared.empty"
        visible: shared.count === 0
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.top: parent.top
        anchors.topMargin: 60
        text: qsTr("Nothing here yet")
        color: AppPalette.secondaryText
    }

    // Pictures, videos and GIFs: three square tiles a row.
    GridView {
        id: grid
        objectName: "shared.grid"
        readonly property real side: shared.tileSide(page.width)
        visible: shared.isGrid && shared.count > 0
        // Each cell carries the 2-point gap after its tile.
        width: (side + 2) * 3
        height: parent.height
        anchors.horizontalCenter: parent.horizontalCenter
        cellWidth: side + 2
        cellHeight: side + 2
        clip: true
        model: shared.isGrid ? shared : null
        activeFocusOnTab: true
        keyNavigationEnabled: true
        // A grid filled while it was hidden has no current tile yet; the
        // keyboard starts at the first.
        onActiveFocusChanged: {
            if (activeFocus && currentIndex < 0 && count > 0)
                currentIndex = 0;
        }
        ScrollBar.vertical: ScrollBar {
            policy: ScrollBar.AsNeeded
        }
        delegate: Item {
            id: tile
            required property int index
            required property string rowId
            required property var message
            required property bool selected

            // A click on the tile, from the keyboard.
            function activate() {
                if (shared.deletion.selecting)
                    shared.deletion.toggle(tile.rowId);
                else
                    bubble.activate();
            }

            objectName: "shared.tile"
            width: grid.side
            height: grid.side
            clip: true
            focus: GridView.isCurrentItem
            Accessible.role: Accessible.ListItem
            Accessible.name: bubble.Accessible.name
            Accessible.checkable: shared.deletion.selecting
            Accessible.checked: tile.selected
            Keys.onReturnPressed: tile.activate()
            Keys.onEnterPressed: tile.activate()
            Keys.onSpacePressed: tile.activate()
            Keys.onMenuPressed: page.showItemMenu(tile.rowId, tile)

            MediaBubbleView {
                id: bubble
                anchors.centerIn: parent
                fileId: tile.message.fileId || ""
                type: tile.message.mediaType || ""
                mediaWidth: tile.message.mediaWidth === undefined ? -1 : tile.message.mediaWidth
                mediaHeight: tile.message.mediaHeight === undefined ? -1 : tile.message.mediaHeight
                durationMs: tile.message.durationMs === undefined ? -1 : tile.message.durationMs
                thumb: tile.message.thumb || ""
                localPath: tile.message.localPath || ""
                isOutgoing: tile.message.isOutgoing === true
                expired: tile.message.expired === true
                uploadFailed: tile.message.uploadFailed === true
                spoiler: tile.message.spoiler === true
                fillsWidth: true
                offeredWidth: Math.max(grid.side, grid.side * Math.max(1, (tile.message.mediaWidth || 1) / Math.max(1, tile.message.mediaHeight || 1)))
                progress: (fileTransfers.revision, fileTransfers.mediaProgress(fileId))
                onDownloadRequested: fileTransfers.downloadMedia(fileId)
                onRetryRequested: fileTransfers.retryMedia(fileId)
                viewerHost: (path, isVideo, loops) => page.showViewer(path, isVideo, loops)
            }
            // The long press and the context menu of normal mode; the
            // bubble keeps its own click.
            TapHandler {
                enabled: !shared.deletion.selecting
                acceptedButtons: Qt.LeftButton
                longPressThreshold: 0.4
                grabPermissions: PointerHandler.TakeOverForbidden
                // The keyboard goes on from the tile clicked.
                onPressedChanged: {
                    if (pressed)
                        grid.currentIndex = tile.index;
                }
                onLongPressed: shared.deletion.beginSelection(tile.rowId)
            }
            TapHandler {
                acceptedButtons: Qt.RightButton
                onTapped: page.showItemMenu(tile.rowId)
            }
            // In selection mode the cover takes every click.
            Rectangle {
                objectName: "shared.tile.cover"
                visible: shared.deletion.selecting
                anchors.fill: parent
                color: Qt.rgba(0, 0, 0, tile.selected ? 0.3 : 0.001)
                MouseArea {
                    anchors.fill: parent
                    onClicked: shared.deletion.toggle(tile.rowId)
                }
                SymbolImage {
                    objectName: "shared.tile.mark"
                    anchors.top: parent.top
                    anchors.right: parent.right
                    anchors.margins: 6
                    name: tile.selected ? "checkmark.circle.fill" : "circle"
                    color: tile.selected ? AppPalette.blue : "white"
                }
            }
            FocusFrame {
                objectName: "shared.tile.focusFrame"
                visible: tile.activeFocus
            }
        }
    }

    // Voice and video messages, and files: one row each.
    ListView {
        id: list
        objectName: "shared.rows"
        visible: !shared.isGrid && shared.count > 0
        anchors.fill: parent
        anchors.margins: 16
        spacing: 14
        clip: true
        // A list of its own to assistive technology, so that a point outside it
        // never finds a row it scrolled out of sight.
        Accessible.role: Accessible.List
        Accessible.name: qsTr("Shared Media")
        model: shared.isGrid ? null : shared
        activeFocusOnTab: true
        keyNavigationEnabled: true
        onActiveFocusChanged: {
            if (activeFocus && currentIndex < 0 && count > 0)
                currentIndex = 0;
        }
        ScrollBar.vertical: ScrollBar {
            policy: ScrollBar.AsNeeded
        }
        delegate: Item {
            id: itemRow
            required property int index
            required property string rowId
            required property var message
            required property bool selected

            // The keyboard's click on the row: while selecting it marks the
            // row; else it opens the file, as a double click does, or plays
            // the voice or video message.
            function activate() {
                if (shared.deletion.selecting)
                    shared.deletion.toggle(itemRow.rowId);
                else if (!shared.openFile(itemRow.rowId))
                    content.activate();
            }

            objectName: "shared.row"
            width: ListView.view.width
            height: Math.max(content.implicitHeight + (time.visible ? time.implicitHeight + 2 : 0), 28)
            focus: ListView.isCurrentItem
            Accessible.role: Accessible.ListItem
            Accessible.name: {
                const m = itemRow.message;
                const what = m.kind !== "media" ? (RowTexts.fileName(m.fileName || "") || qsTr("File")) : m.mediaType === "video_note" ? qsTr("Video message") : qsTr("Voice message");
                return m.ts ? what + ", " + m.ts : what;
            }
            Accessible.checkable: shared.deletion.selecting
            Accessible.checked: itemRow.selected
            Keys.onReturnPressed: itemRow.activate()
            Keys.onEnterPressed: itemRow.activate()
            Keys.onSpacePressed: itemRow.activate()
            Keys.onMenuPressed: page.showItemMenu(itemRow.rowId, itemRow)

            RowLayout {
                anchors.fill: parent
                spacing: 10
                SymbolImage {
                    objectName: "shared.row.mark"
                    visible: shared.deletion.selecting
                    name: itemRow.selected ? "checkmark.circle.fill" : "circle"
                    color: itemRow.selected ? AppPalette.blue : AppPalette.secondaryText
                }
                ColumnLayout {
                    spacing: 2
                    enabled: !shared.deletion.selecting
                    MessageContent {
                        id: content
                        message: itemRow.message
                        maxWidth: Math.min(400, list.width - 40)
                        transfers: fileTransfers
                        notes: page.notes
                    }
                    Label {
                        id: time
                        objectName: "shared.row.time"
                        // Once only: the bubble's own status line may show it.
                        visible: itemRow.message.kind === "media" && !content.hasStatusLine
                        text: itemRow.message.ts || ""
                        font.pixelSize: 10
                        color: AppPalette.secondaryText
                    }
                }
                Item {
                    Layout.fillWidth: true
                }
            }
            TapHandler {
                acceptedButtons: Qt.LeftButton
                longPressThreshold: 0.4
                onPressedChanged: {
                    if (pressed)
                        list.currentIndex = itemRow.index;
                }
                onTapped: {
                    if (shared.deletion.selecting)
                        shared.deletion.toggle(itemRow.rowId);
                }
                onDoubleTapped: {
                    if (!shared.deletion.selecting)
                        shared.openFile(itemRow.rowId);
                }
                onLongPressed: shared.deletion.beginSelection(itemRow.rowId)
            }
            TapHandler {
                acceptedButtons: Qt.RightButton
                onTapped: page.showItemMenu(itemRow.rowId)
            }
            FocusFrame {
                objectName: "shared.row.focusFrame"
                visible: itemRow.activeFocus
            }
        }
    }

    Connections {
        target: shared.deletion
        function onConfirmingChanged() {
            if (shared.deletion.confirming)
                confirm.open();
            else
                confirm.close();
        }
    }

    // The confirmation of every deletion; closing it any other way keeps
    // the selection as it was.
    Dialog {
        id: confirm
        objectName: "shared.confirm"
        anchors.centerIn: parent
        modal: true
        title: qsTr("Delete %n message(s)", "", shared.deletion.deleteCount)
        onClosed: shared.deletion.dismissConfirmation()
        ColumnLayout {
            spacing: 8
            Label {
                Layout.maximumWidth: 360
                wrapMode: Text.Wrap
                text: qsTr("\u201CDelete for Everyone\u201D removes the message from every device on both sides and cannot be undone.")
            }
            Button {
                objectName: "shared.deleteForMe"
                Layout.fillWidth: true
                text: qsTr("Delete for Me")
                palette.buttonText: AppPalette.red
                onClicked: shared.deletion.performDelete("for_me")
            }
            Button {
                objectName: "shared.deleteForEveryone"
                Layout.fillWidth: true
                visible: shared.canDeleteForEveryone
                text: qsTr("Delete for Everyone")
                palette.buttonText: AppPalette.red
                onClicked: shared.deletion.performDelete("for_everyone")
            }
            Button {
                objectName: "shared.cancelDelete"
                Layout.fillWidth: true
                text: qsTr("Cancel")
                onClicked: confirm.close()
            }
        }
    }
}
