import QtQuick
import QtQuick.Controls
import QtTest
import Kandro.Profile
import Kandro.Testing

Item {
    id: root
    width: 520
    height: 900

    Component {
        id: viewComponent
        ProfileView {
            width: root.width
            height: root.height
            kandroId: "zed"
            connected: true
            store: Probe.store
        }
    }

    Component {
        id: stackComponent
        StackView {
            width: root.width
            height: root.height
            initialItem: viewComponent
        }
    }

    TestCase {
        name: "ProfileView"
        when: windowShown

        function init() {
            Probe.setSaveError("");
            verify(Probe.setStoredProfile(JSON.stringify({
                username: "zed", rev: 1,
                fields: { "given_name": { "value": "anna", "public": true, "visibility": "everyone" } }
            })));
        }

        function shot(item, name) {
            if (Probe.shots !== "")
                grabImage(item).save(Probe.shots + "/" + name + ".png");
        }

        function field(view, key) {
            return findChild(findChild(view, "profile.field." + key), "profile.field.input");
        }

        function test_saveFollowsTheDraft() {
            const view = createTemporaryObject(viewComponent, root);
            const save = findChild(view, "profile.save");
            const given = field(view, "givenName");
            compare(given.text, "anna");
            verify(!save.enabled);
            given.forceActiveFocus();
            given.selectAll();
            keyClick(Qt.Key_B);
            compare(view.vm.fields.fieldValue("givenName"), "b");
            verify(save.enabled);
            keyClick(Qt.Key_Backspace);
            keySequence("a,n,n,a");
            compare(given.text, "anna");
            verify(!save.enabled);
            compare(findChild(view, "profile.email").text, "\u2014");
            compare(view.vm.avatar.initials, "A");
            shot(view, "profile-screen");
        }

        // The visible texts "Profile" under `item`.
        function profileTitles(item) {
            let found = 0;
            if (item.visible && item.text === "Profile")
                ++found;
            for (let i = 0; i < item.children.length; ++i) {
                if (item.children[i].visible)
                    found += profileTitles(item.children[i]);
            }
            return found;
        }

        // On its own the screen has its title; in a stack (the settings hub,
        // whose column shows the page's title) it keeps only its Save.
        function test_titleOnlyWhereNothingElseShowsIt() {
            const alone = createTemporaryObject(viewComponent, root);
            compare(profileTitles(alone), 1);
            const stack = createTemporaryObject(stackComponent, root);
            tryCompare(stack, "busy", false);
            const pushed = stack.currentItem;
            compare(pushed.title, "Profile");
            compare(profileTitles(pushed), 0);
            verify(findChild(pushed, "profile.save").visible);
        }

        function test_marksFollowTheirField() {
            const view = createTemporaryObject(viewComponent, root);
            const mark = findChild(findChild(view, "profile.field.familyName"), "profile.field.mark");
            verify(!mark.enabled);
            compare(mark.opacity, 0.35);
            const family = field(view, "familyName");
            family.forceActiveFocus();
            keySequence("space,space");
            verify(!mark.enabled);
            keyClick(Qt.Key_L);
            verify(mark.enabled);
            compare(mark.opacity, 1.0);
            mark.clicked();
            tryVerify(() => mark.menu.opened);
            const contacts = mark.menu.itemAt(1);
            compare(contacts.text, "My Contacts");
            contacts.triggered();
            compare(view.vm.fields.fieldVisibility("familyName"), 1);
            compare(mark.visibility, 1);
        }

        function test_phonesComeAndGo() {
            const view = createTemporaryObject(viewComponent, root);
            const add = findChild(view, "profile.addPhone");
            for (let i = 0; i < 10; ++i) {
                verify(add.visible);
                add.clicked();
            }
            compare(view.vm.fields.phoneCount, 10);
            verify(!add.visible);
            view.vm.fields.removePhone(0);
            verify(add.visible);
            compare(view.vm.fields.phoneVisibility(0), 2);
        }

        function test_failedSaveShowsItsAlert() {
            const view = createTemporaryObject(viewComponent, root);
            Probe.setSaveError("Could not reach the server. Try again.");
            const alert = findChild(view, "profile.saveAlert");
            tryVerify(() => alert.opened);
            compare(alert.title, "Profile not saved");
            compare(findChild(view, "profile.saveAlert.message").text,
                    "Could not reach the server. Try again.");
            alert.accept();
            tryVerify(() => !Probe.hasSaveError());
        }

        function test_avatarMenuFollowsTheDraft() {
            const view = createTemporaryObject(viewComponent, root);
            const edit = findChild(view, "avatar.edit");
            compare(edit.text, "Add");
            const menu = findChild(view, "avatar.menu");
            edit.clicked();
            tryVerify(() => menu.opened);
            compare(menu.count, 4);
            menu.close();
            view.vm.avatar.applyColor("#FF453A");
            compare(edit.text, "Edit");
            edit.clicked();
            tryVerify(() => menu.opened);
            compare(menu.count, 6);
            shot(root.parent, "avatar-menu");
            menu.close();
            view.vm.avatar.setAvatarVisibility(2);
            const choices = findChild(view, "avatar.control").visibilityChoices;
            compare(choices.count, 2);
            verify(!choices.itemAt(0).checked);
            verify(!choices.itemAt(1).checked);
            view.vm.avatar.setAvatarVisibility(1);
            verify(choices.itemAt(1).checked);
            view.vm.avatar.removeAvatar();
            compare(edit.text, "Add");
        }

        // Columns of the item's area on the screen that hold anything other
        // than the colour of its top left corner (the item is grabbed with
        // what lies around it, as the window shows it).
        function paintedColumns(item) {
            const image = grabImage(root.parent);
            const area = item.mapToItem(root.parent, 0, 0, item.width, item.height);
            const left = Math.ceil(area.x), top = Math.ceil(area.y);
            const right = Math.floor(area.x + area.width), bottom = Math.floor(area.y + area.height);
            const corner = image.pixel(left, top);
            let columns = 0;
            for (let x = left; x < right; ++x) {
                for (let y = top; y < bottom; ++y) {
                    if (!Qt.colorEqual(image.pixel(x, y), corner)) {
                        ++columns;
                        break;
                    }
                }
            }
            return columns;
        }

        function test_emptyEmojiFieldShowsItsHintWhileItHasTheFocus() {
            const view = createTemporaryObject(viewComponent, root);
            const sheet = findChild(view, "avatar.emojiSheet");
            sheet.open();
            tryVerify(() => sheet.opened);
            const field = findChild(sheet.contentItem, "profile.emojiField");
            compare(field.text, "");
            tryVerify(() => field.activeFocus);
            // The hint spans many columns; the text cursor alone, one or two.
            tryVerify(() => paintedColumns(field) > 40, 5000, "the empty field shows no hint");
            field.text = "🦊";
            tryVerify(() => !findChild(field, "profile.emojiField.hint").visible);
            shot(root.parent, "emoji-picker-hint");
        }

        function test_paletteAndEmojiPicker() {
            const view = createTemporaryObject(viewComponent, root);
            view.vm.avatar.applyEmoji("🐱", "#30D158");
            const sheet = findChild(view, "avatar.emojiSheet");
            sheet.open();
            tryVerify(() => sheet.opened);
            const picker = sheet.contentItem;
            compare(picker.emoji, "🐱");
            compare(picker.color, "#30D158");
            verify(findChild(picker, "profile.emojiPicker.done").enabled);
            const field = findChild(picker, "profile.emojiField");
            field.text = "ab";
            compare(field.text, "");
            verify(!findChild(picker, "profile.emojiPicker.done").enabled);
            field.text = "x🦊";
            compare(field.text, "🦊");
            shot(root.parent, "emoji-picker-field");
            findChild(picker, "profile.emojiPicker.done").clicked();
            compare(view.vm.avatar.avatarEmoji, "🦊");
            tryVerify(() => !sheet.visible);

            const palette = findChild(view, "avatar.paletteSheet");
            view.vm.avatar.applyColor("#FF453A");
            palette.open();
            tryVerify(() => palette.opened);
            const swatch = findChild(palette.contentItem, "profile.palette.swatch3");
            verify(swatch);
            verify(findChild(swatch, "profile.palette.check").visible);
            verify(!findChild(findChild(palette.contentItem, "profile.palette.swatch0"),
                              "profile.palette.check").visible);
            shot(root.parent, "colour-palette");
            findChild(palette.contentItem, "profile.palette.swatch1").clicked();
            compare(view.vm.avatar.avatarColor, "#30D158");
            compare(view.vm.avatar.avatarEmoji, "");
            tryVerify(() => !palette.visible);
        }

        // "Choose GIF or Sticker" offers the saved GIFs and stickers only;
        // a GIF picked there is fitted and becomes the picture.
        function test_savedGifBecomesThePicture() {
            const gif = Probe.saveGif("loop.gif");
            verify(gif.toString() !== "");
            const view = createTemporaryObject(viewComponent, root);
            view.vm.avatar.applyEmoji("🐱", "#30D158");
            const edit = findChild(view, "avatar.edit");
            const menu = findChild(view, "avatar.menu");
            edit.clicked();
            tryVerify(() => menu.opened);
            findChild(view, "avatar.menu.own").triggered();
            const sheet = findChild(view, "avatar.ownSheet");
            tryVerify(() => sheet.opened);
            const panel = findChild(sheet.contentItem, "mediaPicker");
            verify(panel);
            compare(panel.tabs, ["gif", "stickers"]);
            verify(findChild(panel, "mediaPicker.tab.gif"));
            verify(findChild(panel, "mediaPicker.tab.stickers"));
            compare(findChild(panel, "mediaPicker.tab.emoji"), null);
            // The panel opens on its remembered tab, stickers at first.
            findChild(panel, "mediaPicker.tab.gif").clicked();
            tryVerify(() => findChild(panel, "gifGallery.cell") !== null);
            const cell = findChild(panel, "gifGallery.cell");
            tryVerify(() => cell.width > 0 && cell.height > 0);
            shot(root.parent, "avatar-gif-sticker-picker");
            mouseClick(cell);
            tryVerify(() => !sheet.visible);
            tryVerify(() => view.vm.avatar.hasAvatarPicture, 10000);
            verify(!view.vm.avatar.encoding);
            const bytes = new Uint8Array(view.vm.avatar.avatar);
            let head = "";
            for (let i = 0; i < 6; ++i)
                head += String.fromCharCode(bytes[i]);
            compare(head, "GIF89a");
            compare(view.vm.avatar.avatarColor, "");
            verify(!view.vm.avatar.hasAvatarEmoji);
        }

        // The emoji panel is the app's catalogue; a pick fills the field,
        // and a second pick replaces the first.
        function test_emojiPanelFillsTheField() {
            const view = createTemporaryObject(viewComponent, root);
            const sheet = findChild(view, "avatar.emojiSheet");
            sheet.open();
            tryVerify(() => sheet.opened);
            const picker = sheet.contentItem;
            const panel = findChild(picker, "profile.emojiPicker.panel");
            compare(panel.tabs, ["emoji"]);
            tryVerify(() => panel.library.emojiLoaded, 60000);
            verify(panel.library.emoji.length > 100);
            const grid = findChild(panel, "mediaPicker.emojiGrid");
            // The catalogue may be there before the grid has its size: the
            // two first cells are made once it is laid out.
            tryVerify(() => grid.count > 1 && grid.itemAtIndex(0) !== null && grid.itemAtIndex(1) !== null);
            const first = grid.itemAtIndex(0);
            const second = grid.itemAtIndex(1);
            mouseClick(first);
            compare(picker.emoji, first.modelData);
            verify(findChild(picker, "profile.emojiPicker.done").enabled);
            mouseClick(second);
            compare(findChild(picker, "profile.emojiField").text, second.modelData);
            shot(root.parent, "emoji-picker");
            findChild(picker, "profile.emojiPicker.done").clicked();
            compare(view.vm.avatar.avatarEmoji, second.modelData);
            compare(view.vm.avatar.avatarColor, "#0A84FF");
        }

        function test_cropSheetSetsThePicture() {
            const view = createTemporaryObject(viewComponent, root);
            // Without a picture a click on the avatar opens nothing.
            const headerAvatar = findChild(view, "profile.avatar");
            const viewer = findChild(view, "profile.avatar.viewer").viewer;
            verify(viewer);
            mouseClick(headerAvatar);
            wait(50);
            verify(!viewer.visible);
            const control = findChild(view, "avatar.control");
            const sheet = findChild(view, "avatar.cropSheet");
            control.cropping = Probe.writePicture("crop.png");
            sheet.open();
            tryVerify(() => sheet.opened);
            const crop = sheet.contentItem;
            tryVerify(() => crop.crop.usable);
            shot(root.parent, "avatar-crop");
            // The preview of what the circle holds sits above the circle,
            // and the buttons below it.
            const circleTop = (crop.height - crop.crop.diameter) / 2;
            const preview = findChild(crop, "avatar.crop.preview");
            verify(preview.mapToItem(crop, 0, preview.height).y <= circleTop,
                   "the preview covers the circle's top");
            const cancel = findChild(crop, "avatar.crop.cancel");
            verify(cancel.mapToItem(crop, 0, 0).y >= circleTop + crop.crop.diameter,
                   "the buttons cover the circle's bottom");
            // Cancelling leaves the draft as it was.
            cancel.clicked();
            tryVerify(() => !sheet.visible);
            verify(!view.vm.avatar.avatar.hasAvatar);
            control.cropping = Probe.writePicture("crop2.png");
            sheet.open();
            tryVerify(() => sheet.opened);
            tryVerify(() => sheet.contentItem.crop.usable);
            findChild(sheet.contentItem, "avatar.crop.choose").clicked();
            tryVerify(() => view.vm.avatar.hasAvatarPicture);
            verify(!sheet.visible);
            verify(findChild(view, "profile.save").enabled);
            const picture = findChild(view, "profile.avatar.picture");
            verify(picture.visible);
            tryVerify(() => picture.mode === "still");
            shot(view, "profile-with-picture");
            // With one it opens the draft's picture large.
            mouseClick(headerAvatar);
            tryVerify(() => viewer.opened);
            verify(viewer.hasData);
            compare(viewer.imageData.byteLength, view.vm.avatar.avatar.byteLength);
            viewer.close();
        }
    }
}
