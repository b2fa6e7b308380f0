import QtQuick
import QtQuick.Controls
import QtTest
import Kandro.ChatDetail
import Kandro.Composer
import Kandro.Testing

// The draft strip as a host that offers the spoiler shows it (a group that
// is no longer open): a click on a picture opens its menu, whose items crop,
// hide or show the picture under a spoiler and remove it; the corner button
// removes it as well. The strip reports indices; the screen's draft changes
// and deletes the removed entry's copy.
Item {
    id: host
    width: 480
    height: 320

    ChatDetailState {
        id: state
        services: ChatDetailServices
    }

    PostDraftStrip {
        id: strip
        y: 200
        width: host.width
        files: state.composer.draft.postDraft
        offersSpoiler: true
        onSpoilerRequested: index => state.composer.draft.toggleDraftSpoiler(index)
        onRemoveRequested: index => state.composer.draft.removeDraftAt(index)
    }

    SignalSpy {
        id: crops
        target: strip
        signalName: "cropRequested"
    }

    TestCase {
        name: "PostDraftStrip"
        when: windowShown

        property int picks: 0

        function init() {
            picks += 1;
            const paths = [TestChat.writePicture("strip-a" + picks, "red"), TestChat.writePicture("strip-b" + picks, "blue")];
            TestChat.answerPicks(state, paths);
            state.composer.draft.chooseMedia(true);
            compare(state.composer.draft.postDraft.length, 2);
            crops.clear();
        }

        function cleanup() {
            state.composer.draft.discardDraftFiles();
        }

        // The cell `index` once the row has placed every cell beside the one
        // before (until then they overlap).
        function cell(index) {
            const cells = [];
            tryVerify(() => {
                for (let i = 0; i < state.composer.draft.postDraft.length; ++i) {
                    cells[i] = findChild(strip, "chatDetail.postDraft.cell." + i);
                    if (cells[i] === null || i > 0 && cells[i].x <= cells[i - 1].x)
                        return false;
                }
                return true;
            }, 2000, "the row has placed its cells");
            return cells[index];
        }

        // Opens the menu of the cell `index` and gives its items by role.
        function openMenu(index) {
            mouseClick(findChild(cell(index), "chatDetail.postDraft.menu"));
            const menu = findChild(cell(index), "chatDetail.postDraft.menu." + index);
            verify(menu !== null);
            tryVerify(() => menu.opened);
            compare(menu.parent.mapToItem(host, menu.x, 0).x, cell(index).mapToItem(host, 0, 0).x, "the menu opens at its picture");
            // The menu lays its items out once it is shown.
            tryVerify(() => menu.itemAt(menu.count - 1).y > menu.itemAt(menu.count - 2).y);
            waitForItemPolished(menu.contentItem);
            const items = {};
            for (let i = 0; i < menu.count; ++i) {
                const item = menu.itemAt(i);
                items[item.objectName.split(".").pop()] = item;
            }
            return {
                menu: menu,
                items: items
            };
        }

        function choose(opened, role) {
            const item = opened.items[role];
            verify(item.visible, role);
            mouseClick(item);
            tryVerify(() => !opened.menu.visible);
        }

        function badge(index) {
            return findChild(cell(index), "chatDetail.postDraft.badge").kind;
        }

        function shoot(name) {
            const path = TestChat.screenshotPath(name);
            if (path === "")
                return;
            let saved = false;
            verify(host.Window.window.contentItem.grabToImage(r => saved = r.saveToFile(path)));
            tryVerify(() => saved);
        }

        // The corner button sticks out over its picture's corner and is
        // drawn whole: the scrolling row clips what lies outside it.
        function test_theCornerButtonIsDrawnWhole() {
            const row = strip.contentItem;
            for (let i = 0; i < 2; ++i) {
                const remove = findChild(cell(i), "chatDetail.postDraft.remove");
                const picture = findChild(cell(i), "chatDetail.postDraft.picture");
                const top = remove.mapToItem(row, 0, 0);
                const bottom = remove.mapToItem(row, remove.width, remove.height);
                verify(top.y >= 0, "the button's top is inside the row: " + top.y);
                verify(bottom.y <= row.height, "the button's bottom is inside the row: " + bottom.y);
                const corner = picture.mapToItem(row, picture.width, 0);
                verify(top.y < corner.y && bottom.y > corner.y, "the button overlaps the picture's top edge");
                verify(top.x < corner.x && bottom.x > corner.x, "the button overlaps the picture's trailing edge");
            }
        }

        function test_theMenuHidesAPictureUnderASpoilerAndShowsItAgain() {
            compare(badge(1), "crop");
            let opened = openMenu(1);
            compare(opened.items.spoiler.text, "Hide under a spoiler");
            verify(opened.items.crop.visible, "a picture whose file exists can be cropped");
            shoot("draft-strip-menu");
            choose(opened, "spoiler");
            verify(state.composer.draft.postDraft[1].spoiler);
            verify(!state.composer.draft.postDraft[0].spoiler, "only that picture");
            compare(badge(1), "spoiler", "the spoiler badge stands in for the crop badge");

            opened = openMenu(1);
            compare(opened.items.spoiler.text, "Show without a spoiler");
            verify(opened.items.crop.visible, "under a spoiler it can still be cropped");
            shoot("draft-strip-menu-spoiler");
            choose(opened, "spoiler");
            verify(!state.composer.draft.postDraft[1].spoiler);
            compare(badge(1), "crop");
        }

        function test_cropAndBothRemovesReportTheirPicture_data() {
            return [
                { tag: "Crop in the menu", index: 1, role: "crop" },
                { tag: "Remove in the menu", index: 0, role: "remove" },
                { tag: "the corner button", index: 1, role: "corner" }
            ];
        }
        function test_cropAndBothRemovesReportTheirPicture(data) {
            const before = TestChat.temporaryFiles().length;
            const entries = state.composer.draft.draftEntries();
            if (data.role === "corner")
                mouseClick(findChild(cell(data.index), "chatDetail.postDraft.remove"));
            else
                choose(openMenu(data.index), data.role);
            if (data.role === "crop") {
                compare(crops.count, 1);
                compare(crops.signalArguments[0][0], data.index);
                compare(state.composer.draft.postDraft.length, 2, "a crop request changes nothing by itself");
                return;
            }
            compare(crops.count, 0);
            compare(state.composer.draft.postDraft.length, 1);
            compare(state.composer.draft.draftEntries()[0].id, entries[1 - data.index].id, "the other picture stays");
            compare(TestChat.temporaryFiles().length, before - 1, "the removed copy is deleted");
        }
    }
}
