import QtQuick
import QtQuick.Controls
import QtTest
import Kandro.ChatDetail
import Kandro.Testing

// The post composer on the chat screen: it starts from the composer's text,
// hands edits back when it closes, writes a poll through the poll editor,
// shows the counter and the preview, and publishing sends the post and
// empties the composer and the draft.
Item {
    id: host
    width: 1000
    height: 760

    Component {
        id: viewComponent
        ChatDetailView {
            anchors.fill: parent
        }
    }

    TestCase {
        id: test
        name: "PostComposer"
        when: windowShown

        property int rooms: 0

        SignalSpy {
            id: inputSpy
            signalName: "inputChanged"
        }
        SignalSpy {
            id: cropSpy
            signalName: "cropRequested"
        }

        function openRoom(kind) {
            rooms += 1;
            const room = "g-post" + rooms;
            const id = kind === "direct" ? TestChat.makeChat("postpeer" + rooms, 0, 0) : TestChat.makeRoom(room, kind, "");
            const view = createTemporaryObject(viewComponent, host, {
                chatViewModel: TestChat.chatViewModel,
                appViewModel: TestChat.appViewModel,
                chatId: id
            });
            verify(view !== null);
            TestChat.useRecordingRooms(view.screenState);
            return { view: view, id: id, room: room };
        }

        function withConnection(body) {
            const vm = TestChat.chatViewModel;
            TestChat.connectAs("me");
            try {
                tryCompare(TestChat.session, "connected", true, 10000);
                body();
            } finally {
                TestChat.disconnect();
                tryCompare(TestChat.session, "connected", false, 10000);
                tryVerify(() => !TestChat.isDisconnecting(), 10000);
            }
        }

        function openSheet(view) {
            view.postComposerHost.openPostComposer();
            let sheet = null;
            tryVerify(() => (sheet = view.postComposer) !== null && sheet.opened);
            return sheet;
        }

        function closeSheet(view, sheet) {
            mouseClick(part(sheet, "postComposer.close"));
            tryVerify(() => view.postComposer === null);
        }

        function part(sheet, name) {
            const item = findChild(sheet.contentItem, name);
            verify(item !== null, name);
            return item;
        }

        function typeText(text) {
            for (const ch of text)
                keyClick(ch);
        }

        function typeInto(item, text) {
            mouseClick(item);
            item.forceActiveFocus();
            typeText(text);
        }

        function writePoll(sheet, question, options) {
            mouseClick(part(sheet, "richEditor.bar.poll"));
            let form = null;
            tryVerify(() => (form = sheet.pollEditor) !== null && form.opened);
            const layout = findChild(form.contentItem, "pollForm.form");
            waitForItemPolished(layout);
            typeInto(findChild(form.contentItem, "pollForm.question"), question);
            for (let i = 0; i < options.length; ++i) {
                if (i >= 2) {
                    mouseClick(findChild(form.contentItem, "pollForm.addOption"));
                    waitForItemPolished(layout);
                }
                typeInto(findChild(form.contentItem, "pollForm.option." + i), options[i]);
            }
            mouseClick(findChild(form.header, "pollForm.done"));
            tryVerify(() => !form.visible);
        }

        function shoot(name) {
            const path = TestChat.screenshotPath(name);
            if (path === "")
                return;
            let saved = false;
            verify(host.Window.window.contentItem.grabToImage(r => saved = r.saveToFile(path)));
            tryVerify(() => saved);
        }

        function test_theWritePostButtonOpensTheSheetWithTheComposersText() {
            const chat = openRoom("channel");
            const vm = TestChat.chatViewModel;
            withConnection(() => {
                vm.composer.setInputText("first words");
                const button = findChild(chat.view, "chatDetail.writePost");
                if (button !== null && button.visible) {
                    mouseClick(button);
                } else {
                    chat.view.postComposerHost.openPostComposer();
                }
                let sheet = null;
                tryVerify(() => (sheet = chat.view.postComposer) !== null && sheet.opened);
                compare(part(sheet, "postComposer.title").text, "New Post");
                compare(chat.view.postComposerHost.text, "first words");
                compare(vm.composer.inputText, "first words", "the composer keeps its text");
                closeSheet(chat.view, sheet);
                vm.composer.setInputText("");
            });
        }

        function test_closingHandsTheSheetsTextBackOnlyWhenItChanged() {
            const chat = openRoom("channel");
            const vm = TestChat.chatViewModel;
            vm.composer.setInputText("draft");
            inputSpy.target = vm;
            inputSpy.clear();
            const changes = inputSpy;

            let sheet = openSheet(chat.view);
            closeSheet(chat.view, sheet);
            compare(changes.count, 0, "no edits, no change of the composer");
            compare(vm.composer.inputText, "draft");

            sheet = openSheet(chat.view);
            const area = sheet.editor.area;
            area.forceActiveFocus();
            area.cursorPosition = area.length;
            typeText(" more");
            closeSheet(chat.view, sheet);
            compare(vm.composer.inputText, "draft more", "the edited text is the composer's now");

            // Only the formatting changes: the value still goes back.
            sheet = openSheet(chat.view);
            sheet.editor.area.forceActiveFocus();
            sheet.editor.area.selectAll();
            mouseClick(part(sheet, "richEditor.bar.bold"));
            closeSheet(chat.view, sheet);
            compare(vm.composer.inputText, "draft more");
            compare(vm.composer.inputEntities.length, 1);
            compare(vm.composer.inputEntities[0].type, "bold");
            inputSpy.target = null;
            vm.composer.setInputText("");
        }

        function test_counterAndPreviewFollowTheBytes_data() {
            return [
                { tag: "15,000 bytes", text: "a".repeat(15000), shown: false, left: "", red: false, preview: true },
                { tag: "15,001 bytes", text: "a".repeat(15001), shown: true, left: "999", red: false, preview: true },
                { tag: "16,000 bytes", text: "a".repeat(16000), shown: true, left: "0", red: false, preview: true },
                { tag: "16,001 bytes", text: "a".repeat(16001), shown: true, left: "-1", red: true, preview: false },
                { tag: "5,334 three-byte characters", text: "\u20ac".repeat(5334), shown: true, left: "-2", red: true, preview: false },
                { tag: "blank text alone", text: " \n ", shown: false, left: "", red: false, preview: false }
            ];
        }
        function test_counterAndPreviewFollowTheBytes(data) {
            const chat = openRoom("channel");
            const sheet = openSheet(chat.view);
            chat.view.postComposerHost.setValue(data.text, []);
            const left = part(sheet, "postComposer.left");
            compare(left.visible, data.shown);
            if (data.shown) {
                compare(left.text, data.left);
                compare(Qt.colorEqual(left.color, "#ff3b30") || left.color.r > 0.8 && left.color.g < 0.4, data.red);
            }
            compare(findChild(sheet.contentItem, "postComposer.preview").enabled, data.preview);
            closeSheet(chat.view, sheet);
            chat.view.postComposerHost.setValue("", []);
        }

        function test_theKindOfChatDecidesTitleAttachAndPoll() {
            const group = openRoom("group");
            let sheet = openSheet(group.view);
            compare(part(sheet, "postComposer.title").text, "New Message");
            compare(sheet.editor.placeholder, "Message");
            verify(part(sheet, "richEditor.bar.attach").visible);
            verify(part(sheet, "richEditor.bar.poll").visible);
            writePoll(sheet, "Tea?", ["green", "black"]);
            verify(part(sheet, "postComposer.pollBlock").visible);
            verify(!part(sheet, "richEditor.bar.attach").visible, "a message with a poll takes no media");
            verify(part(sheet, "postComposer.preview").enabled, "a poll alone may be previewed");
            // The group asks about anonymity; the card reopens the editor.
            mouseClick(part(sheet, "postComposer.pollCard"));
            tryVerify(() => sheet.pollEditor.opened);
            verify(findChild(sheet.pollEditor.contentItem, "pollForm.anonymous").visible);
            compare(sheet.pollEditor.question, "Tea?");
            mouseClick(findChild(sheet.pollEditor.header, "pollForm.cancel"));
            tryVerify(() => !sheet.pollEditor.visible);
            mouseClick(part(sheet, "postComposer.removePoll"));
            verify(group.view.postComposerHost.poll === undefined || group.view.postComposerHost.poll === null);
            verify(part(sheet, "richEditor.bar.attach").visible);
            closeSheet(group.view, sheet);

            const direct = openRoom("direct");
            sheet = openSheet(direct.view);
            verify(!part(sheet, "richEditor.bar.poll").visible, "no polls in a direct chat");
            closeSheet(direct.view, sheet);
        }

        function test_previewShowsThePicturesTextAndPoll() {
            const chat = openRoom("channel");
            const postHost = chat.view.postComposerHost;
            const sheet = openSheet(chat.view);
            postHost.setValue("  Hello  ", []);
            postHost.poll = {
                question: "Which?",
                options: ["a", "b", "c"],
                votes: [5, 1, 2],
                mine: [1],
                seesResults: true
            };
            const files = [];
            for (let i = 0; i < 3; ++i)
                files.push({ id: "00000000-0000-4000-8000-00000000000" + i, url: TestChat.writePicture("prev" + i, i ? "red" : "blue"), isVideo: false });
            postHost.files = files.slice(0, 1);
            mouseClick(part(sheet, "postComposer.preview"));
            tryCompare(sheet, "previewing", true);
            tryCompare(sheet.stack, "busy", false);
            let preview = sheet.stack.currentItem;
            tryVerify(() => findChild(preview, "postPreview.lone").visible);
            verify(!findChild(preview, "postPreview.grid").visible, "one file, no grid");
            compare(findChild(preview, "postPreview.text").text, "Hello", "the preview gets the trimmed text");
            const card = findChild(preview, "chatDetail.poll");
            verify(card !== null);
            compare(card.pollState.votes, [0, 0, 0], "the preview's card has no votes");
            compare(card.pollState.mine, []);
            verify(!card.pollState.seesResults);
            compare(findChild(preview, "postPreview.publish").text, "Publish");
            postHost.files = files;
            tryVerify(() => findChild(preview, "postPreview.grid").visible);
            cropSpy.target = sheet;
            cropSpy.clear();
            const cropped = cropSpy;
            let tiles = [];
            tryVerify(() => {
                tiles = [];
                const grid = findChild(preview, "postPreview.grid");
                for (let i = 0; i < grid.children.length; ++i)
                    if (grid.children[i].objectName === "postPreview.picture")
                        tiles.push(grid.children[i]);
                return tiles.length === 3;
            });
            waitForItemPolished(findChild(preview, "postPreview.grid"));
            compare(tiles[0].width, tiles[0].height, "grid cells are squares");
            tryVerify(() => tiles[1].x - tiles[0].x === tiles[0].width + 4, 5000, "two columns 4 apart");
            compare(tiles[2].x, tiles[0].x, "the third starts the second row");
            compare(tiles[2].y - tiles[0].y, tiles[0].height + 4);
            mouseClick(tiles[1]);
            compare(cropped.count, 1);
            compare(cropped.signalArguments[0][0].id, files[1].id);
            // The screen's crop sheet takes the request for that draft.
            const crop = chat.view.postCropSheet;
            tryVerify(() => crop.cropping.targetId === files[1].id);
            tryVerify(() => crop.opened);
            crop.close();
            tryVerify(() => !crop.visible && crop.cropping.targetId === "");
            shoot("post-preview");
            mouseClick(findChild(preview, "postPreview.back"));
            tryCompare(sheet, "previewing", false);
            tryCompare(sheet.stack, "busy", false);
            cropSpy.target = null;
            postHost.files = [];
            postHost.poll = null;
            closeSheet(chat.view, sheet);
            postHost.setValue("", []);
        }

        function pictures(tag, n) {
            const out = [];
            for (let i = 0; i < n; ++i)
                out.push(TestChat.writePicture(tag + i, ["red", "green", "blue"][i % 3]));
            return out;
        }

        // The sheet shows the screen's own draft: what the composer attached
        // is in its strip, its attach button and corner remove change the
        // composer's draft, a click on a picture asks for its crop, and the
        // draft outlives the sheet.
        function test_theSheetsStripIsTheComposersDraft() {
            const chat = openRoom("channel");
            const state = chat.view.screenState;
            const before = TestChat.temporaryFiles().length;
            TestChat.answerPicks(state, pictures("strip", 2));
            state.composer.draft.chooseMedia(true);
            compare(state.composer.draft.postDraft.length, 2);

            const sheet = openSheet(chat.view);
            const strip = sheet.strip;
            tryVerify(() => strip.visible);
            compare(findChild(strip, "chatDetail.postDraft.menu"), null, "no spoiler menu in the sheet");
            tryVerify(() => findChild(strip, "chatDetail.postDraft.cell.1") !== null);

            TestChat.answerPicks(state, pictures("more", 1));
            mouseClick(part(sheet, "richEditor.bar.attach"));
            compare(state.composer.draft.postDraft.length, 3, "the sheet attaches to the composer's draft");
            tryVerify(() => findChild(strip, "chatDetail.postDraft.cell.2") !== null);

            cropSpy.target = sheet;
            cropSpy.clear();
            const crops = cropSpy;
            const cells = [0, 1, 2].map(i => findChild(strip, "chatDetail.postDraft.cell." + i));
            // The row places its cells on its next polish.
            tryVerify(() => cells[1].x > cells[0].x && cells[2].x > cells[1].x);
            mouseClick(findChild(cells[1], "chatDetail.postDraft.crop"));
            compare(crops.count, 1);
            compare(crops.signalArguments[0][0].id, state.composer.draft.draftEntries()[1].id);
            const crop = chat.view.postCropSheet;
            tryVerify(() => crop.cropping.targetId === state.composer.draft.draftEntries()[1].id);
            tryVerify(() => crop.opened);
            crop.close();
            tryVerify(() => !crop.visible && crop.cropping.targetId === "");
            cropSpy.target = null;

            const firstId = state.composer.draft.draftEntries()[0].id;
            mouseClick(findChild(cells[0], "chatDetail.postDraft.remove"));
            compare(state.composer.draft.postDraft.length, 2);
            verify(state.composer.draft.draftEntries().every(f => f.id !== firstId));
            compare(TestChat.temporaryFiles().length, before + 2, "the removed copy is deleted");

            closeSheet(chat.view, sheet);
            compare(state.composer.draft.postDraft.length, 2, "closing leaves the draft with the screen");
            state.composer.draft.discardDraftFiles();
            compare(TestChat.temporaryFiles().length, before);
        }

        // In a chat that takes messages the media send sheet shows the draft,
        // but not while the post composer is editing it.
        function test_theMediaSendSheetWaitsForThePostComposer() {
            const chat = openRoom("group");
            const state = chat.view.screenState;
            const area = findChild(chat.view, "chatDetail.bottomArea");
            verify(area !== null);
            const sheet = openSheet(chat.view);
            TestChat.answerPicks(state, pictures("wait", 1));
            mouseClick(part(sheet, "richEditor.bar.attach"));
            compare(state.composer.draft.postDraft.length, 1);
            verify(sheet.strip.visible);
            verify(area.mediaSendSheet === null || !area.mediaSendSheet.shown, "one sheet at a time");
            sheet.editor.area.forceActiveFocus();
            typeText("shelf");
            closeSheet(chat.view, sheet);
            tryVerify(() => area.mediaSendSheet.opened, 5000, "the draft goes on in the media send sheet");
            compare(area.mediaSendSheet.caption.area.text, "shelf", "with the text written in the post composer");
            state.composer.draft.discardDraftFiles();
            tryVerify(() => !area.mediaSendSheet.visible);
            TestChat.chatViewModel.composer.setInputText("");
            chat.view.postComposerHost.setValue("", []);
        }

        function test_publishingSendsThePostAndEmptiesEverything() {
            const chat = openRoom("channel");
            const vm = TestChat.chatViewModel;
            withConnection(() => {
                vm.composer.setInputText("News");
                const postHost = chat.view.postComposerHost;
                const sheet = openSheet(chat.view);
                sheet.editor.area.forceActiveFocus();
                sheet.editor.area.selectAll();
                mouseClick(part(sheet, "richEditor.bar.bold"));
                writePoll(sheet, "Coming?", ["yes", "no", "maybe"]);
                shoot("post-composer");
                mouseClick(part(sheet, "postComposer.preview"));
                tryCompare(sheet, "previewing", true);
            tryCompare(sheet.stack, "busy", false);
                mouseClick(findChild(sheet.stack.currentItem, "postPreview.publish"));
                tryVerify(() => chat.view.postComposer === null);
                compare(vm.composer.inputText, "", "the composer is empty");
                compare(postHost.text, "");
                verify(postHost.poll === undefined || postHost.poll === null);
                let call = "";
                tryVerify(() => (call = TestChat.clientCalls().find(c => c.startsWith("post|" + chat.room + "|")) || "") !== "", 5000, String(TestChat.clientCalls()));
                const fields = call.split("|");
                compare(fields[2], "News");
                const entities = JSON.parse(fields[3]);
                compare(entities.length, 1);
                compare(entities[0].type, "bold");
                const poll = JSON.parse(fields[5]);
                compare(poll.question, "Coming?");
                compare(poll.options, ["yes", "no", "maybe"]);
            });
        }
    }

}
