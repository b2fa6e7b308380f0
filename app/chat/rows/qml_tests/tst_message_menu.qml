import QtQuick
import QtQuick.Controls
import QtTest
import Kandro.MessageRows

// The message menu's palette and entries, the chips and the double tap, as a
// row's host sees them through its actions.
Item {
    id: root
    width: 480
    height: 640

    property var reacted: []
    property int deleted: 0

    Component {
        id: rowComponent
        MessageRow {
            width: 400
        }
    }

    function message(fields) {
        const base = {
            "id": "6f1c2a3b-0d4e-4f50-8a61-72b3c4d5e6f7",
            "kind": "text",
            "body": "Hello there",
            "sender": "bob-id",
            "senderName": "Bob",
            "isOutgoing": false,
            "ts": "10:42",
            "canEdit": false,
            "wireId": "w-1",
            "deliveryMark": "",
            "reactions": []
        };
        for (const key in fields)
            base[key] = fields[key];
        return base;
    }

    TestCase {
        name: "MessageMenu"
        when: windowShown

        function init() {
            root.reacted = [];
            root.deleted = 0;
        }

        function makeRow(fields, extra) {
            const props = {
                "message": root.message(fields),
                "menuActions": {
                    "react": emoji => root.reacted.push(emoji),
                    "delete": () => root.deleted++
                }
            };
            for (const key in extra)
                props[key] = extra[key];
            const row = createTemporaryObject(rowComponent, root, props);
            verify(row !== null);
            return row;
        }

        function openMenu(row) {
            const bubble = findChild(row, "message.bubble");
            mouseClick(bubble, 5, 5, Qt.RightButton);
            const menu = findChild(row, "message.menu");
            tryVerify(() => menu.opened);
            // A person clicks what was drawn: the palette is laid out by the
            // first frame.
            waitForRendering(menu.contentItem);
            return menu;
        }

        function entryTexts(menu) {
            const texts = [];
            for (let i = 0; i < menu.count; ++i) {
                const item = menu.itemAt(i);
                if (item && item.text !== undefined && item.objectName.startsWith("message.menu"))
                    texts.push(item.text);
            }
            return texts;
        }

        function test_paletteReactsAndCloses() {
            const row = makeRow({});
            const menu = openMenu(row);
            const palette = findChild(menu.contentItem, "message.palette");
            verify(palette.visible);
            verify(findChild(palette, "message.palette.more") !== null);
            const thumbs = findChild(palette, "message.palette.\u{1F44D}");
            verify(thumbs !== null);
            mouseClick(thumbs);
            compare(root.reacted, ["\u{1F44D}"]);
            tryVerify(() => !menu.visible);
        }

        function test_entriesFollowTheRowAndTheHost() {
            const row = makeRow({});
            const menu = openMenu(row);
            compare(entryTexts(menu), ["Copy", "Delete"]);
            menu.close();
            const bare = makeRow({
                    "wireId": ""
                });
            const bareMenu = openMenu(bare);
            verify(!findChild(bareMenu.contentItem, "message.palette").visible);
            const del = findChild(bareMenu.contentItem, "message.menu.delete");
            verify(del !== null);
            del.triggered();
            compare(root.deleted, 1);
        }

        // A receipt reaching the row while its menu is open leaves the items
        // under the pointer as they are; the next opening shows the new state.
        function test_anOpenMenuKeepsItsItemsWhileTheRowChanges() {
            const row = makeRow({});
            const menu = openMenu(row);
            const del = findChild(menu.contentItem, "message.menu.delete");
            verify(del !== null);
            row.message = root.message({
                    "deliveryMark": "read"
                });
            compare(findChild(menu.contentItem, "message.menu.delete"), del);
            compare(entryTexts(menu), ["Copy", "Delete"]);
            menu.close();
            tryVerify(() => findChild(row, "message.menu") === null);
            row.message = root.message({
                    "wireId": ""
                });
            const again = openMenu(row);
            verify(!findChild(again.contentItem, "message.palette").visible);
            verify(findChild(again.contentItem, "message.menu.delete") !== del);
        }

        // A row holds no menu until a person opens it; the opened menu has
        // its palette and entries, and closing it releases them.
        function test_theMenuIsMadeAtItsOpeningAndReleasedAtItsClosing() {
            const row = makeRow({});
            compare(findChild(row, "message.menu"), null);
            compare(findChild(row, "message.palette"), null);
            compare(findChild(row, "message.menu.delete"), null);
            const menu = openMenu(row);
            compare(entryTexts(menu), ["Copy", "Delete"]);
            verify(findChild(menu.contentItem, "message.palette.\u{1F44D}") !== null);
            menu.close();
            tryVerify(() => findChild(row, "message.menu") === null);
            compare(findChild(row, "message.palette"), null);
            const again = openMenu(row);
            compare(entryTexts(again), ["Copy", "Delete"]);
        }

        function test_chipsReactAndAreInertWhileSelecting() {
            const reactions = [{
                    "emoji": "\u{1F44D}",
                    "count": 2,
                    "mine": true
                }];
            const row = makeRow({
                    "reactions": reactions
                });
            const chip = findChild(row, "reactionChip.\u{1F44D}");
            verify(chip.visible);
            compare(findChild(chip, "reactionChip.count").color, Qt.color("white"));
            mouseClick(chip);
            compare(root.reacted, ["\u{1F44D}"]);
            row.isSelecting = true;
            mouseClick(chip);
            compare(root.reacted, ["\u{1F44D}"]);
        }

        function test_doubleTapReactsWithTheDefault() {
            const row = makeRow({});
            mouseDoubleClickSequence(row, 200, 10);
            compare(root.reacted, ["\u2764\uFE0F"]);
            const bare = makeRow({
                    "wireId": ""
                });
            mouseDoubleClickSequence(bare, 200, 10);
            compare(root.reacted.length, 1);
        }
    }
}
