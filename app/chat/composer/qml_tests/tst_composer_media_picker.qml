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
    }

    TestCase {
        name: "ComposerMediaPicker"
        when: windowShown

        property var vm: Fixture.chatViewModel

        function initTestCase() {
            Fixture.putLibraryFile("gif", "dancing_cat.gif");
            Fixture.putLibraryFile("sticker", "happy_dog.png");
            Fixture.connectAs("alice");
            tryCompare(vm, "connected", true, 10000);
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

        function test_1_tabsSearchAndEmojiIntoTheField() {
            vm.setInputText("");
            const panel = openPanel();
            compare(panel.library.tabBar, ["gif", "stickers", "emoji"]);
            // Nothing chosen yet: the emoji tab.
            compare(panel.library.currentTab, "emoji");
            tryCompare(panel.library, "emojiLoaded", true, 20000);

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
            compare(vm.inputText, emoji);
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

        function test_2_gifAndStickerAreSentFromTheirTabs() {
            const before = Fixture.sentMedia().length;
            let panel = openPanel();
            // The GIF tab chosen before is where a new panel opens.
            tryCompare(panel.library, "currentTab", "gif");
            const cell = firstChild(panel, "gifGallery.cell");
            mouseClick(cell);
            tryCompare(composer.mediaPopover, "visible", false);
            tryVerify(() => Fixture.sentMedia().length === before + 1, 10000);
            verify(Fixture.sentMedia()[before].indexOf("\"gif\"") >= 0, Fixture.sentMedia()[before]);

            panel = openPanel();
            tab(panel, "stickers");
            const grid = firstChild(panel, "mediaPicker.stickerGrid");
            tryVerify(() => grid.count === 1);
            compare(firstChild(panel, "mediaPicker.noStickers").visible, false);
            mouseClick(firstChild(grid, "mediaPicker.sticker"));
            tryCompare(composer.mediaPopover, "visible", false);
            tryVerify(() => Fixture.sentMedia().length === before + 2, 10000);
            verify(Fixture.sentMedia()[before + 1].indexOf("\"sticker\"") >= 0, Fixture.sentMedia()[before + 1]);
        }
    }
}
