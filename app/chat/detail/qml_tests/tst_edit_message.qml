import QtQuick
import QtQuick.Controls
import QtTest
import Kandro.ChatDetail
import Kandro.Testing

// Editing on the chat screen: the menu's Edit and the Up arrow open the edit
// sheet for the newest own message, Save changes the row, and the sheet's
// Save and attach controls follow what was changed; a post's picture is
// cropped in the crop sheet.
Item {
    id: host
    width: 760
    height: 640

    Component {
        id: viewComponent
        ChatDetailView {
            anchors.fill: parent
        }
    }

    Component {
        id: sheetComponent
        EditMessageSheet {}
    }

    TestCase {
        id: test
        name: "EditMessage"
        when: windowShown

        property int chats: 0

        // A chat of `count` messages: every third one is the user's own.
        function openChat(count) {
            chats += 1;
            const id = TestChat.makeChat("editpeer" + chats, count, 0);
            const view = createTemporaryObject(viewComponent, host, {
                chatViewModel: TestChat.chatViewModel,
                appViewModel: TestChat.appViewModel,
                chatId: id
            });
            verify(view !== null);
            tryVerify(() => view.messageList.count === count);
            return view;
        }

        function rowItem(view, row) {
            view.messageList.positionViewAtIndex(row, ListView.Contain);
            let item = null;
            tryVerify(() => (item = view.messageList.itemAtIndex(row)) !== null);
            return item;
        }

        function openMenu(row) {
            mouseClick(findChild(row, "message.bubble"), 5, 5, Qt.RightButton);
            const menu = findChild(row, "message.menu");
            tryVerify(() => menu.opened);
            return menu;
        }

        function shownSheet(view) {
            let sheet = null;
            tryVerify(() => (sheet = view.editSheet) !== null && sheet.opened);
            return sheet;
        }

        function typeText(text) {
            for (const ch of text)
                keyClick(ch);
        }

        function shoot(name) {
            const path = TestChat.screenshotPath(name);
            if (path === "")
                return;
            let saved = false;
            verify(host.Window.window.contentItem.grabToImage(r => saved = r.saveToFile(path)));
            tryVerify(() => saved);
        }

        // A standalone sheet for `message` ({text, captionOf, files}).
        function sheetFor(message) {
            const sheet = createTemporaryObject(sheetComponent, host, {
                message: {
                    id: "6f1c1c8e-3d5a-4a4e-9a57-1f0de3a6b001",
                    text: message.text,
                    entities: [],
                    captionOf: message.captionOf || false,
                    hasFiles: message.files !== undefined,
                    files: message.files || []
                }
            });
            sheet.open();
            tryVerify(() => sheet.opened);
            return sheet;
        }

        function saveButton(sheet) {
            return findChild(sheet.header, "editMessage.save");
        }

        // `n` published pictures of the post, in colours.
        function files(n) {
            const colours = ["#e57373", "#64b5f6", "#81c784", "#ffd54f", "#ba68c8"];
            const out = [];
            for (let i = 0; i < n; ++i)
                out.push({
                    id: "6f1c1c8e-3d5a-4a4e-9a57-1f0de3a6b1" + (10 + i),
                    url: TestChat.writePicture("post" + i, colours[i % colours.length]),
                    isVideo: false,
                    kept: "f" + i
                });
            return out;
        }

        // The menu of an own message offers Edit; saving in the sheet
        // changes the row and marks it edited; the peer's rows offer none.
        function test_editFromTheMenu() {
            const vm = TestChat.chatViewModel;
            TestChat.connectAs("me");
            try {
                tryCompare(TestChat.session, "connected", true, 10000);
                const view = openChat(4);
                const peerMenu = openMenu(rowItem(view, 0));
                verify(findChild(peerMenu.contentItem, "message.menu.edit") === null);
                peerMenu.close();
                tryVerify(() => !peerMenu.visible);

                const menu = openMenu(rowItem(view, 2));
                const edit = findChild(menu.contentItem, "message.menu.edit");
                verify(edit !== null);
                edit.triggered();
                const sheet = shownSheet(view);
                compare(findChild(sheet.header, "editMessage.title").text, "Edit Message");
                verify(!saveButton(sheet).enabled);
                verify(!findChild(sheet, "editMessage.strip").visible);
                verify(!findChild(sheet, "richEditor.bar.attach").visible);
                const field = findChild(sheet, "richEditor.text");
                tryVerify(() => field.activeFocus, 2000, "the editor takes the keyboard");
                keyClick(Qt.Key_End, Qt.ControlModifier);
                typeText(" fixed");
                verify(saveButton(sheet).enabled);
                shoot("edit-sheet-text");
                mouseClick(saveButton(sheet));
                tryVerify(() => view.editSheet === null, 5000);
                compare(view.screenState.composer.editing.editingMessage.id, undefined);
                tryVerify(() => rowItem(view, 2).message.body === "message 3 fixed", 5000);
                verify(rowItem(view, 2).message.isEdited);
                shoot("edit-saved-row");
            } finally {
                TestChat.disconnect();
                tryCompare(TestChat.session, "connected", false, 10000);
                tryVerify(() => !TestChat.isDisconnecting(), 10000);
            }
        }

        // Up in the empty composer opens the newest own message (the 6th of
        // 7; the 3rd is own too); Escape closes the sheet and nothing is
        // sent.
        function test_upInTheEmptyComposer() {
            const vm = TestChat.chatViewModel;
            TestChat.connectAs("me");
            try {
                tryCompare(TestChat.session, "connected", true, 10000);
                const view = openChat(7);
                let field = null;
                tryVerify(() => (field = findChild(view, "chatDetail.messageField")) !== null);
                field.forceActiveFocus();
                tryVerify(() => field.activeFocus);
                keyClick(Qt.Key_Up);
                const sheet = shownSheet(view);
                compare(view.screenState.composer.editing.editingMessage.text, "message 6");
                compare(sheet.model.originalText, "message 6");
                tryVerify(() => findChild(sheet, "richEditor.text").activeFocus);
                keyClick(Qt.Key_Escape);
                tryVerify(() => view.editSheet === null, 5000);
                compare(view.screenState.composer.editing.editingMessage.id, undefined);
                tryVerify(() => field.activeFocus, 2000, "the composer has the keyboard again");
                compare(rowItem(view, 5).message.body, "message 6");
                verify(!rowItem(view, 5).message.isEdited);
            } finally {
                TestChat.disconnect();
                tryCompare(TestChat.session, "connected", false, 10000);
                tryVerify(() => !TestChat.isDisconnecting(), 10000);
            }
        }

        // Spaces at the ends change nothing; bold alone does.
        function test_trimmedTextAndBold() {
            const sheet = sheetFor({
                text: "hello"
            });
            const field = findChild(sheet, "richEditor.text");
            tryVerify(() => field.activeFocus);
            keyClick(Qt.Key_End, Qt.ControlModifier);
            typeText("  ");
            keyClick(Qt.Key_Return);
            verify(!saveButton(sheet).enabled, "only white space was added");
            field.select(0, 5);
            keyClick(Qt.Key_B, Qt.ControlModifier);
            tryVerify(() => saveButton(sheet).enabled, 2000, "bold alone is a change");
            let saved = null;
            sheet.onSave = (id, text, entities, list, withFiles) => saved = {
                text: text,
                entities: entities,
                withFiles: withFiles
            };
            mouseClick(saveButton(sheet));
            verify(saved !== null);
            compare(saved.text, "hello");
            compare(saved.entities.length, 1);
            compare(saved.entities[0].type, "bold");
            verify(!saved.withFiles);
            tryVerify(() => !sheet.visible);
        }

        // Without a connection a changed text waits for it before Save.
        function test_saveWaitsForTheConnection() {
            const sheet = sheetFor({
                text: "hello"
            });
            sheet.connected = false;
            const field = findChild(sheet, "richEditor.text");
            tryVerify(() => field.activeFocus);
            typeText("!");
            verify(sheet.model.canSave);
            verify(!saveButton(sheet).enabled);
            sheet.connected = true;
            verify(saveButton(sheet).enabled);
        }

        // An emptied text may not be saved, an emptied caption may.
        function test_emptiedTextAndCaption() {
            const rows = [
                {
                    name: "text",
                    captionOf: false,
                    title: "Edit Message",
                    canSave: false
                },
                {
                    name: "caption",
                    captionOf: true,
                    title: "Edit Caption",
                    canSave: true
                }
            ];
            for (const row of rows) {
                const sheet = sheetFor({
                    text: "words",
                    captionOf: row.captionOf
                });
                compare(findChild(sheet.header, "editMessage.title").text, row.title, row.name);
                const field = findChild(sheet, "richEditor.text");
                tryVerify(() => field.activeFocus);
                field.selectAll();
                keyClick(Qt.Key_Delete);
                compare(saveButton(sheet).enabled, row.canSave, row.name);
                sheet.close();
                tryVerify(() => !sheet.visible);
            }
        }

        // Ten attachments leave no room to attach; one removed gives it
        // back, and the changed list may be saved.
        function test_tenAttachmentsHideAttach() {
            const sheet = sheetFor({
                text: "post",
                files: files(10)
            });
            compare(findChild(sheet.header, "editMessage.title").text, "Edit Post");
            const strip = findChild(sheet, "editMessage.strip");
            verify(strip.visible);
            compare(strip.count, 10);
            const attach = findChild(sheet, "richEditor.bar.attach");
            verify(!attach.visible);
            verify(!saveButton(sheet).enabled);
            // The tiles show the post's pictures.
            tryVerify(() => {
                for (let i = 0; i < 3; ++i) {
                    const tile = findChild(strip, "editMessage.file." + i);
                    if (!tile || !tile.shown)
                        return false;
                }
                return true;
            }, 5000);
            shoot("edit-sheet-post");
            let remove = null;
            tryVerify(() => (remove = findChild(strip, "editMessage.remove.0")) !== null);
            waitForRendering(strip);
            mouseClick(remove);
            compare(sheet.model.fileCount, 9);
            verify(attach.visible);
            verify(saveButton(sheet).enabled);
        }

        // A picture's crop control opens the crop sheet; "Done" puts the
        // square in its place under a new id, still naming the published
        // file, and Save hands the whole list back.
        function test_cropAPictureOfThePost() {
            const sheet = sheetFor({
                text: "post",
                files: files(2)
            });
            // A copy: the property reads anew on every access.
            const before = JSON.parse(JSON.stringify(sheet.model.files));
            let saved = [];
            sheet.onSave = (id, text, entities, list, withFiles) => saved.push({
                    list: list,
                    withFiles: withFiles
                });
            const strip = findChild(sheet, "editMessage.strip");
            let crop = null;
            tryVerify(() => (crop = findChild(strip, "editMessage.crop.1")) !== null && crop.visible);
            waitForRendering(strip);
            mouseClick(crop);
            const cropSheet = sheet.cropSheet;
            tryVerify(() => cropSheet.opened && cropSheet.view.crop.crop.width > 0);
            // The sheet's buttons stand where they are clicked once it has
            // been drawn.
            waitForRendering(cropSheet.contentItem);
            mouseClick(findChild(cropSheet.contentItem, "postCrop.shape.1"));
            tryCompare(cropSheet.view.crop, "shape", 1);
            shoot("edit-sheet-post-crop");
            mouseClick(findChild(cropSheet.contentItem, "postCrop.done"));
            tryVerify(() => !cropSheet.opened);

            const after = JSON.parse(JSON.stringify(sheet.model.files));
            compare(after.length, 2);
            compare(after[0].id, before[0].id);
            verify(after[1].id !== before[1].id);
            compare(after[1].kept, "f1");
            compare(after[1].original, before[1].url);
            verify(after[1].url !== before[1].url);
            verify(saveButton(sheet).enabled, "the crop alone may be saved");
            mouseClick(saveButton(sheet));
            compare(saved.length, 1);
            verify(saved[0].withFiles);
            compare(saved[0].list.map(f => f.id), after.map(f => f.id));
            tryVerify(() => !sheet.visible);
        }
    }
}
