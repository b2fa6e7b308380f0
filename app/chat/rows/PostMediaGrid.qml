pragma ComponentBehavior: Bound
import QtQuick
import Kandro.MessageRows

// The media attachments of one channel post: a single attachment as one
// bubble at the size it chooses (or across `offeredWidth` with `fullWidth`),
// several as rows of two 150 by 150 tiles, 4 points apart, a lone last tile
// at the leading edge. A click on a tile whose file is missing asks for the
// post attachment's download; retrying does nothing here.
Item {
    id: grid

    // The attachments in display order, each a media map: fileId, type,
    // mediaWidth, mediaHeight, durationMs, thumb, localPath, expired,
    // uploadFailed, spoiler (missing values take the bubble's defaults).
    property var items: []
    // The chat's `FileTransfers`: progress and downloads; null shows no
    // progress and downloads nothing.
    property QtObject transfers: null
    // A single attachment spans `offeredWidth`.
    property bool fullWidth: false
    property real offeredWidth: 300

    readonly property int tileSize: 150
    readonly property int spacing: 4
    readonly property bool single: items.length === 1

    function progressOf(fileId) {
        return transfers ? (transfers.revision, transfers.mediaProgress(fileId)) : -1;
    }
    function download(fileId) {
        if (transfers)
            transfers.downloadPostMedia(fileId);
    }
    // Before the grid shows another post: every spoiler it uncovered is
    // covered again (each bubble hears `resetting`).
    signal resetting
    function reset() {
        resetting();
    }

    objectName: "postMediaGrid"
    implicitWidth: single ? singleBubble.implicitWidth : rows.implicitWidth
    implicitHeight: single ? singleBubble.implicitHeight : rows.implicitHeight

    component Bubble: MediaBubbleView {
        id: bubble
        required property var info
        fileId: info.fileId || ""
        type: info.type || ""
        mediaWidth: info.mediaWidth === undefined ? -1 : info.mediaWidth
        mediaHeight: info.mediaHeight === undefined ? -1 : info.mediaHeight
        durationMs: info.durationMs === undefined ? -1 : info.durationMs
        thumb: info.thumb || ""
        localPath: info.localPath || ""
        isOutgoing: info.isOutgoing === true
        expired: info.expired === true
        uploadFailed: info.uploadFailed === true
        spoiler: info.spoiler === true
        progress: grid.progressOf(fileId)
        onDownloadRequested: grid.download(fileId)
        Connections {
            target: grid
            function onResetting() {
                bubble.reset();
            }
        }
    }

    Bubble {
        id: singleBubble
        objectName: "postMediaGrid.single"
        visible: grid.single
        info: grid.single ? grid.items[0] : ({})
        fillsWidth: grid.fullWidth
        offeredWidth: grid.offeredWidth
        width: implicitWidth
        height: implicitHeight
    }

    Column {
        id: rows
        visible: !grid.single
        spacing: grid.spacing
        Repeater {
            model: grid.single ? 0 : Math.ceil(grid.items.length / 2)
            delegate: Row {
                id: row
                required property int index
                readonly property int start: index * 2
                objectName: "postMediaGrid.row." + start
                spacing: grid.spacing
                Repeater {
                    model: Math.min(2, grid.items.length - row.start)
                    delegate: Bubble {
                        required property int index
                        objectName: "postMediaGrid.tile." + (row.start + index)
                        info: grid.items[row.start + index]
                        width: grid.tileSize
                        height: grid.tileSize
                        anchors.verticalCenter: parent ? parent.verticalCenter : undefined
                    }
                }
            }
        }
    }
}
