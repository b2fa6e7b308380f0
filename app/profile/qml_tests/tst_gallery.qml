import QtQuick
import QtQuick.Controls
import QtTest
import Kandro.Profile
import Kandro.Testing

Item {
    id: root
    width: 640
    height: 700

    Component {
        id: editorComponent
        ProfileMediaEditor {
            width: root.width
            kandroId: "zed"
            store: Probe.store
        }
    }

    TestCase {
        name: "ProfileGallery"
        when: windowShown

        function init() {
            Probe.setSaveError("");
            verify(Probe.setStoredProfile(JSON.stringify({
                "username": "zed", "rev": 2,
                "media": [
                    { "id": "a1", "kind": "photo", "w": 400, "h": 200 },
                    { "id": "b2", "kind": "photo" },
                    { "id": "c3", "kind": "gif", "w": 100, "h": 100 }
                ]
            })));
        }

        function shot(item, name) {
            if (Probe.shots !== "")
                grabImage(item).save(Probe.shots + "/" + name + ".png");
        }

        function test_stripCounterAndLimit() {
            const editor = createTemporaryObject(editorComponent, root);
            const strip = findChild(editor, "profileMedia.strip");
            verify(strip.visible);
            compare(strip.count, 3);
            compare(findChild(editor, "profileMedia.counter").text, "3/10");
            verify(findChild(editor, "profileMedia.add").enabled);
            editor.model.limit = 3;
            compare(findChild(editor, "profileMedia.counter").text, "3/3");
            verify(!findChild(editor, "profileMedia.add").enabled);
            editor.model.limit = 10;
            shot(editor, "profile-strip");
        }

        // "Choose GIF or Sticker" offers the saved GIFs and stickers; the
        // pick goes to the store, which has no client here.
        function test_savedGifGoesToTheStore() {
            verify(Probe.saveGif("add.gif").toString() !== "");
            const editor = createTemporaryObject(editorComponent, root);
            findChild(editor, "profileMedia.add.own").triggered();
            const sheet = findChild(editor, "profileMedia.ownSheet");
            tryVerify(() => sheet.opened);
            const panel = findChild(sheet.contentItem, "mediaPicker");
            compare(panel.tabs, ["gif", "stickers"]);
            // The panel opens on its remembered tab, stickers at first.
            findChild(panel, "mediaPicker.tab.gif").clicked();
            tryVerify(() => findChild(panel, "gifGallery.cell") !== null);
            const cell = findChild(panel, "gifGallery.cell");
            tryVerify(() => cell.width > 0 && cell.height > 0);
            mouseClick(cell);
            tryVerify(() => !sheet.visible);
            tryVerify(() => editor.model.error === "Not connected.", 10000);
            verify(!editor.model.encoding);
            const alert = findChild(editor, "profileMedia.alert");
            tryVerify(() => alert.opened);
            alert.accept();
            tryVerify(() => editor.model.error === "");
        }

        // Drags the strip's first item by `dx` with the mouse, in small
        // steps; `during` runs before the release.
        function dragFirst(strip, dx, during) {
            const item = strip.itemAtIndex(0);
            mousePress(item, 36, 36);
            for (let x = 4; x <= dx; x += 4)
                mouseMove(item, 36 + x, 36);
            if (during)
                during();
            mouseRelease(item, 36 + dx, 36);
        }

        // A drag with the mouse slides the neighbours aside and its drop
        // asks for the new order; a drag under half a slot asks nothing.
        // This store has no client, so a request ends in "Not connected.".
        function test_stripReordersByMouseDrag() {
            const editor = createTemporaryObject(editorComponent, root);
            const strip = findChild(editor, "profileMedia.strip");
            tryCompare(strip, "count", 3);
            tryVerify(() => strip.itemAtIndex(2) !== null);
            editor.model.dismissError();
            compare(editor.model.error, "");

            dragFirst(strip, 36, () => {
                compare(strip.dragged, "a1");
                compare(strip.dragX, 36);
            });
            compare(strip.dragged, "");
            compare(editor.model.error, "");

            dragFirst(strip, 84, () => {
                compare(strip.dragX, 84);
                // The second item makes room one slot to the left.
                compare(strip.itemAtIndex(1).slide, -80);
                compare(strip.itemAtIndex(2).slide, 0);
                shot(editor, "profile-strip-drag");
            });
            compare(strip.dragged, "");
            compare(editor.model.error, "Not connected.");
            editor.model.dismissError();
        }

        function test_galleryPagesWrapAndDeletionAsksFirst() {
            const editor = createTemporaryObject(editorComponent, root);
            const sheet = findChild(editor, "profileMedia.gallerySheet");
            sheet.startOn = "c3";
            sheet.open();
            tryVerify(() => sheet.opened);
            const gallery = findChild(sheet.contentItem, "profileMedia.viewer") || sheet.contentItem.item;
            verify(gallery);
            compare(gallery.current, "c3");
            compare(gallery.pageIds, ["a1", "b2", "c3"]);
            findChild(gallery, "profileMedia.viewer.next").clicked();
            compare(gallery.current, "a1");
            findChild(gallery, "profileMedia.viewer.previous").clicked();
            compare(gallery.current, "c3");
            gallery.forceActiveFocus();
            keyClick(Qt.Key_Right);
            compare(gallery.current, "a1");
            keyClick(Qt.Key_Left);
            keyClick(Qt.Key_Left);
            compare(gallery.current, "b2");
            // No full file here: the page spins, in white on the black.
            const spinner = findChild(gallery, "profileMedia.viewer.spinner");
            verify(spinner.visible && spinner.running);
            verify(Qt.colorEqual(spinner.palette.text, "white"));
            shot(root.parent, "profile-gallery");

            // Delete asks first; "Delete" removes the page and shows the next.
            const del = findChild(gallery, "profileMedia.viewer.delete");
            verify(del.visible);
            del.clicked();
            const ask = findChild(gallery, "profileMedia.viewer.askDelete");
            tryVerify(() => ask.opened);
            compare(ask.title, "Delete this photo?");
            compare(gallery.current, "b2");
            findChild(ask.footer, "profileMedia.viewer.confirmDelete").clicked();
            compare(gallery.removed, ["b2"]);
            compare(gallery.current, "c3");
            compare(gallery.pageIds, ["a1", "c3"]);
            // Without a client the store reports its error in the alert.
            const alert = findChild(editor, "profileMedia.alert");
            tryVerify(() => alert.opened);
            compare(findChild(editor, "profileMedia.alert.message").text, "Not connected.");
            alert.accept();
            tryVerify(() => !editor.model.hasError);
            findChild(gallery, "profileMedia.viewer.close").clicked();
            tryVerify(() => !sheet.visible);
        }

        function test_fittedPageSizes() {
            const editor = createTemporaryObject(editorComponent, root);
            compare(editor.model.fittedSize("a1", 600, 400, false), Qt.size(600, 300));
            compare(editor.model.fittedSize("a1", 600, 400, true), Qt.size(800, 400));
            compare(editor.model.fittedSize("b2", 600, 400, false), Qt.size(400, 400));
        }
    }
}
