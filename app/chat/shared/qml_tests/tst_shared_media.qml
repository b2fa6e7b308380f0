import QtQuick
import QtQuick.Controls
import QtTest
import Kandro.SharedContent
import Kandro.Testing

// The list of what a chat shared, at the keyboard: the tiles of pictures
// and the rows of files and voice messages are one stop of Tab, the arrows
// walk them, Return or Space opens the focused item as a click does, and
// the Menu key opens its menu.
Item {
    id: host
    width: 480
    height: 720

    Component {
        id: listComponent
        SharedMediaList {
            anchors.fill: parent
            appViewModel: TestShared.appViewModel
            notes: TestShared.notes
        }
    }

    TestCase {
        name: "SharedMediaKeyboard"
        when: windowShown

        function init() {
            TestShared.clear();
        }

        function focused() {
            return host.Window.activeFocusItem;
        }

        function find(root, name) {
            tryVerify(() => findChild(root, name) !== null, 5000, "no item named " + name);
            return findChild(root, name);
        }

        // The list of `section`, its items shown, and its items' delegates
        // in order (newest first).
        function launch(chatId, section, count) {
            const page = createTemporaryObject(listComponent, host, {
                chatId: chatId,
                section: section
            });
            TestShared.watchOpens(page.items);
            tryCompare(page.items, "count", count);
            const view = find(page, page.items.isGrid ? "shared.grid" : "shared.rows");
            const items = [];
            for (let i = 0; i < count; ++i) {
                tryVerify(() => view.itemAtIndex(i) !== null);
                items.push(view.itemAtIndex(i));
            }
            return { page: page, view: view, items: items };
        }

        // From the header's last control, Tab goes into the list, on the
        // item the list is at.
        function tabInto(list) {
            find(list.page, "shared.menu").forceActiveFocus(Qt.TabFocusReason);
            keyClick(Qt.Key_Tab);
            compare(focused(), list.items[0], "Tab from the header to the first item");
        }

        function framed(item) {
            return findChild(item, item.objectName + ".focusFrame").visible;
        }

        // Pictures: the arrows go from tile to tile, Return opens the viewer
        // on the focused picture, the Menu key its menu, whose Select marks
        // that tile; Space then marks the focused tile.
        function test_tilesByKeyboard() {
            const bob = TestShared.addChat("bob", "Bob", "direct");
            TestShared.addMedia(bob, "photo", 30);
            TestShared.addMedia(bob, "video", 20);
            TestShared.addMedia(bob, "photo", 10);
            const list = launch(bob, "media", 3);
            const tiles = list.items;
            compare(tiles.map(t => t.Accessible.name), ["Photo", "Video", "Photo"]);
            tabInto(list);
            verify(framed(tiles[0]));
            keyClick(Qt.Key_Right);
            compare(focused(), tiles[1]);
            keyClick(Qt.Key_Right);
            compare(focused(), tiles[2]);
            verify(framed(tiles[2]) && !framed(tiles[0]));
            keyClick(Qt.Key_Left);
            keyClick(Qt.Key_Left);
            compare(focused(), tiles[0]);

            const viewer = find(list.page, "shared.viewer");
            keyClick(Qt.Key_Return);
            tryCompare(viewer, "opened", true);
            // The viewer itself is made, not only its popup.
            tryVerify(() => viewer.contentItem.item !== null, 5000, "the viewer in its popup");
            verify(find(viewer.contentItem.item, "mediaViewer.close") !== null);
            compare(viewer.viewed.path, tiles[0].message.localPath);
            compare(viewer.viewed.isVideo, false);
            viewer.close();
            tryCompare(viewer, "visible", false);

            tiles[1].forceActiveFocus();
            keyClick(Qt.Key_Menu);
            tryCompare(find(list.page, "shared.item.select"), "visible", true);
            keyClick(Qt.Key_Down);
            keyClick(Qt.Key_Return);
            tryVerify(() => list.page.selecting);
            verify(tiles[1].selected && tiles[1].Accessible.checked);
            tiles[2].forceActiveFocus();
            keyClick(Qt.Key_Space);
            verify(tiles[2].selected);
            compare(list.page.items.deletion.selectedCount, 2);
            verify(!viewer.visible, "a tile marked while selecting is not opened");
        }

        // Files and voice messages: Down and Up go from row to row, and
        // Return or Space opens the focused file, or plays the focused voice
        // message. A row is read as its file name or kind and its time.
        function test_rowsByKeyboard_data() {
            return [
                { tag: "files", section: "files", kind: "file", key: Qt.Key_Return },
                { tag: "voice messages", section: "recordings", kind: "voice", key: Qt.Key_Space }
            ];
        }
        function test_rowsByKeyboard(data) {
            const bob = TestShared.addChat("bob", "Bob", "direct");
            const add = (name, minutes) => data.kind === "file" ? TestShared.addFile(bob, name, minutes)
                                                                 : TestShared.addMedia(bob, "voice", minutes);
            const older = add("minutes.txt", 20);
            const newer = add("agenda.pdf", 10);
            const list = launch(bob, data.section, 2);
            const rows = list.items;
            compare(rows.map(r => r.rowId), [newer, older]);
            for (const row of rows) {
                const what = data.kind === "file" ? row.message.fileName : "Voice message";
                compare(row.Accessible.name, what + ", " + row.message.ts);
                verify(row.message.ts !== "");
            }
            tabInto(list);
            verify(framed(rows[0]));
            keyClick(Qt.Key_Down);
            compare(focused(), rows[1]);
            verify(framed(rows[1]) && !framed(rows[0]));
            keyClick(Qt.Key_Up);
            keyClick(Qt.Key_Down);
            compare(focused(), rows[1]);
            keyClick(data.key);
            if (data.kind === "file") {
                compare(TestShared.opened, [rows[1].message.localPath]);
            } else {
                const player = TestShared.notes.player;
                tryCompare(player, "isPlaying", true, 5000);
                compare(player.fileId, rows[1].message.fileId);
            }
            compare(focused(), rows[1], "the row keeps the focus");
        }
    }
}
