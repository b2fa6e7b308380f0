import QtQuick
import QtQuick.Controls
import QtTest
import Kandro.Composer
import Kandro.Library
import Kandro.Testing

// The composer's media popover on a real chat view model: tabs, the shared
// search, an emoji into the field, a GIF and a sticker into the chat.
Item {
    id: root
    width: 520
    height: 560

    ComposerRow {
        id: composer
        y: 480
        width: 500
        chatViewModel: Fixture.chatViewModel
        connected: Fixture.session.connected
    }

    TestCase {
        name: "ComposerMediaPicker"
        when: windowShown

        property var vm: Fixture.chatViewModel

        function initTestCase() {
            Fixture.putLibraryFile("gif", "dancing_cat.gif");
            Fixture.putLibraryFile("sticker", "happy_dog.png");
            Fixture.connectAs("alice");
            tryCompare(Fixture.session, "connected", true, 10000);
            vm.target = "bob";
        }

        function openPanel() {
            if (!composer.mediaPopover.visible)
                mouseClick(findChild(composer, "chatDetail.mediaPicker"));
            tryCompare(composer.mediaPopover, "opened", true);
            const loader = composer.mediaPopover.contentItem;
            tryVerify(() => loader.item !== null);
            return loader.item;
        }

        function tab(panel, name) {
            const button = findChild(panel, "mediaPicker.tab." + name);
            verify(button !== null, name);
            // The bar lays its buttons out after the panel appears.
            waitForRendering(panel);
            mouseClick(button);
            tryCompare(panel.library, "currentTab", name);
        }

        function firstChild(item, name) {
            const found = findChild(item, name);
            verify(found !== null, name);
            return found;
        }

        // The catalogue made ahead, as at the app's start: the panel's first
        // opening shows the grid filled, with nothing left to wait for.
        function test_0_theEmojiGridIsFilledAtItsFirstOpening() {
            tryVerify(() => Fixture.emojiCatalogueLoadedAhead(), 60000);
            const panel = openPanel();
            compare(panel.library.currentTab, "emoji");
            verify(panel.library.emojiLoaded);
            const grid = firstChild(panel, "mediaPicker.emojiGrid");
            verify(grid.visible);
            verify(grid.count > 0, "emoji in the grid: " + grid.count);
            composer.mediaPopover.close();
            tryCompare(composer.mediaPopover, "visible", false);
        }

        function test_1_tabsSearchAndEmojiIntoTheField() {
            vm.composer.setInputText("");
            const panel = openPanel();
            compare(panel.library.tabBar, ["gif", "stickers", "emoji"]);
            // Nothing chosen yet: the emoji tab.
            compare(panel.library.currentTab, "emoji");
            tryCompare(panel.library, "emojiLoaded", true, 60000);

            const search = firstChild(panel, "mediaPicker.search");
            mouseClick(search);
            for (const ch of "GRINNING face")
                keyClick(ch);
            tryVerify(() => panel.library.emoji.indexOf("\u{1F600}") >= 0);
            verify(panel.library.emoji.indexOf("\u{1F436}") < 0);
            verify(firstChild(panel, "mediaPicker.clear").visible);

            const grid = firstChild(panel, "mediaPicker.emojiGrid");
            tryVerify(() => grid.count > 0);
            const button = firstChild(grid, "mediaPicker.emojiButton");
            const emoji = button.modelData;
            mouseClick(button);
            compare(vm.composer.inputText, emoji);
            // The panel stays open and remembers the pick.
            verify(composer.mediaPopover.visible);
            compare(panel.library.recentEmoji[0], emoji);

            // The search serves every tab: the GIF tab filters by it too.
            mouseClick(firstChild(panel, "mediaPicker.clear"));
            compare(panel.library.query, "");
            tryVerify(() => findChild(panel, "mediaPicker.recentButton") !== null);
            // The recent row shows above the catalogue, scrolled into view.
            tryVerify(() => grid.headerItem.height > 0 && grid.contentY === grid.originY);
            panel.library.query = "nothing like it";
            tab(panel, "gif");
            const empty = firstChild(panel, "gifGallery.empty");
            tryCompare(empty, "visible", true);
            panel.library.query = " CAT ";
            tryCompare(empty, "visible", false);
            panel.library.query = "";
        }

        function cellFor(panel, folderAndName) {
            const grid = firstChild(panel, "gifGallery.grid");
            for (let i = 0; i < grid.count; ++i) {
                grid.currentIndex = i;
                const cell = grid.currentItem;
                if (cell !== null && cell.modelData.endsWith(folderAndName))
                    return cell;
            }
            return null;
        }

        function menuFor(panel, folderAndName) {
            let cell = null;
            tryVerify(() => (cell = cellFor(panel, folderAndName)) !== null, 5000, folderAndName);
            // The grid may still be moving to the current cell: click where
            // it comes to rest.
            const grid = firstChild(panel, "gifGallery.grid");
            tryVerify(() => !grid.moving && !grid.flicking, 5000);
            waitForRendering(grid);
            mouseClick(cell, cell.width / 2, cell.height / 2, Qt.RightButton);
            const menu = firstChild(panel, "gifGallery.menu");
            tryCompare(menu, "opened", true);
            return menu;
        }

        SignalSpy {
            id: forwardSpy
            target: composer
            signalName: "gifForwardRequested"
        }

        // "Forward" of a GIF closes the popover and hands the composer's host
        // the GIF's local path (the chat screen opens its forward sheet).
        function test_2b_galleryForwardGoesToTheHost() {
            Fixture.putLibraryFile("gif", "forwarded.gif");
            const panel = openPanel();
            tab(panel, "gif");
            const menu = menuFor(panel, "/gif/forwarded.gif");
            const forward = firstChild(menu, "gifGallery.forward");
            verify(forward.visible);
            forwardSpy.clear();
            forward.triggered();
            tryCompare(composer.mediaPopover, "visible", false);
            compare(forwardSpy.count, 1);
            const path = forwardSpy.signalArguments[0][0];
            verify(path.endsWith("/gif/forwarded.gif"), path);
            verify(!path.startsWith("file:"), path);
        }

        function test_3_galleryMenuSavesCaptionsAndDeletes() {
            Fixture.putLibraryFile("gif-saved", "kept.gif");
            Fixture.putLibraryFile("gif", "arrived.gif");
            const panel = openPanel();
            tab(panel, "gif");

            // A saved GIF offers no "Save to GIFs"; a received one does.
            let menu = menuFor(panel, "/gif-saved/kept.gif");
            compare(firstChild(menu, "gifGallery.save").visible, false);
            menu.close();
            menu = menuFor(panel, "/gif/arrived.gif");
            const save = firstChild(menu, "gifGallery.save");
            verify(save.visible);
            save.triggered();
            menu.close();
            // The saved copy stands in for the received one.
            tryVerify(() => cellFor(panel, "/gif-saved/arrived.gif") !== null);
            compare(cellFor(panel, "/gif/arrived.gif"), null);

            // A caption makes the GIF findable by its words.
            menu = menuFor(panel, "/gif-saved/kept.gif");
            firstChild(menu, "gifGallery.editCaption").triggered();
            menu.close();
            const editor = firstChild(panel, "mediaCaptionEditor");
            tryCompare(editor, "opened", true);
            firstChild(editor, "mediaCaptionEditor.field").text = "  Zebra crossing ";
            mouseClick(firstChild(editor, "mediaCaptionEditor.save"));
            panel.library.query = "ZEBRA";
            tryVerify(() => panel.library.gifs.length === 1 && panel.library.gifs[0].endsWith("/gif-saved/kept.gif"));
            panel.library.query = "";

            // Deleting the saved copy hides the received picture as well.
            menu = menuFor(panel, "/gif-saved/arrived.gif");
            firstChild(menu, "gifGallery.delete").triggered();
            menu.close();
            tryVerify(() => cellFor(panel, "arrived.gif") === null);
            verify(cellFor(panel, "/gif-saved/kept.gif") !== null);
            composer.mediaPopover.close();
        }

        function test_2_gifAndStickerAreSentFromTheirTabs() {
            const before = Fixture.sentMedia().length;
            let panel = openPanel();
            // The GIF tab chosen before is where a new panel opens.
            tryCompare(panel.library, "currentTab", "gif");
            const cell = firstChild(panel, "gifGallery.cell");
            // Clicks land where the freshly shown grid has placed its cells.
            waitForRendering(cell);
            mouseClick(cell);
            tryCompare(composer.mediaPopover, "visible", false);
            tryVerify(() => Fixture.sentMedia().length === before + 1, 10000);
            verify(Fixture.sentMedia()[before].indexOf("\"gif\"") >= 0, Fixture.sentMedia()[before]);

            panel = openPanel();
            tab(panel, "stickers");
            const grid = firstChild(panel, "mediaPicker.stickerGrid");
            tryVerify(() => grid.count === 1);
            compare(firstChild(panel, "mediaPicker.noStickers").visible, false);
            waitForRendering(grid);
            mouseClick(firstChild(grid, "mediaPicker.sticker"));
            tryCompare(composer.mediaPopover, "visible", false);
            tryVerify(() => Fixture.sentMedia().length === before + 2, 10000);
            verify(Fixture.sentMedia()[before + 1].indexOf("\"sticker\"") >= 0, Fixture.sentMedia()[before + 1]);
        }
    }
}
