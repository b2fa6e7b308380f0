import QtQuick
import QtTest
import Kandro.MessageRows

// A post's media grid: one bubble alone, rows of two square tiles otherwise,
// progress and downloads by each attachment's file id.
Item {
    id: root
    width: 600
    height: 700

    // Stands in for the chat's transfers: it records what the tiles ask and
    // reports a progress table the test fills.
    QtObject {
        id: transfers
        property int revision: 0
        property var table: ({})
        property var asked: []
        function mediaProgress(fileId) {
            return table[fileId] === undefined ? -1 : table[fileId];
        }
        function downloadPostMedia(fileId) {
            asked = asked.concat([fileId]);
        }
    }

    Component {
        id: gridComponent
        PostMediaGrid {}
    }

    TestCase {
        name: "PostMediaGrid"
        when: windowShown

        function items(count) {
            const list = [];
            for (let i = 0; i < count; ++i)
                list.push({ fileId: "f" + i, type: "photo", mediaWidth: 4000, mediaHeight: 1000 });
            return list;
        }

        function makeGrid(count, fullWidth) {
            transfers.table = {};
            transfers.asked = [];
            const grid = createTemporaryObject(gridComponent, root, {
                items: items(count),
                transfers: transfers,
                fullWidth: fullWidth === true,
                offeredWidth: 420
            });
            verify(grid !== null);
            waitForRendering(grid);
            return grid;
        }

        function tile(grid, i) {
            return findChild(grid, "postMediaGrid.tile." + i);
        }

        function test_layout_data() {
            return [
                { tag: "none", count: 0, rows: 0 },
                { tag: "two in one row", count: 2, rows: 1 },
                { tag: "three in two rows", count: 3, rows: 2 },
                { tag: "full width does not widen tiles", count: 3, rows: 2, fullWidth: true }
            ];
        }
        function test_layout(data) {
            const grid = makeGrid(data.count, data.fullWidth);
            verify(!findChild(grid, "postMediaGrid.single").visible);
            for (let i = 0; i < data.count; ++i) {
                const t = tile(grid, i);
                verify(t !== null, "tile " + i);
                compare(t.width, 150);
                compare(t.height, 150);
                const at = t.mapToItem(grid, 0, 0);
                compare(at.x, (i % 2) * 154, "tile " + i + " column");
                compare(at.y, Math.floor(i / 2) * 154, "tile " + i + " row");
            }
            verify(tile(grid, data.count) === null);
            compare(grid.implicitHeight, data.rows === 0 ? 0 : data.rows * 150 + (data.rows - 1) * 4);
        }

        function test_singleBubbleChoosesItsSizeOrTheFullWidth() {
            const own = makeGrid(1, false);
            const bubble = findChild(own, "postMediaGrid.single");
            verify(bubble.visible);
            verify(tile(own, 0) === null, "no grid for one");
            compare(bubble.width, bubble.fixedSize.width);
            const wide = makeGrid(1, true);
            compare(findChild(wide, "postMediaGrid.single").width, 420);
        }

        function test_progressAndDownloadGoByFileId() {
            const grid = makeGrid(2);
            compare(tile(grid, 1).progress, -1, "no entry, no progress");
            transfers.table = { f1: 0.4 };
            transfers.revision += 1;
            compare(tile(grid, 1).progress, 0.4);
            compare(tile(grid, 0).progress, -1);
            mouseClick(tile(grid, 0));
            compare(transfers.asked, ["f0"]);
            tile(grid, 0).retryRequested();
            compare(transfers.asked, ["f0"], "retry does nothing");
        }
    }
}
