import QtQuick
import QtQuick.Controls
import QtTest
import Kandro.ChatDetail
import Kandro.Composer
import Kandro.Testing

// Attaching from the composer on the real screen: the chooser, the media
// send sheet of a chat that takes messages, the draft strip of a channel.
Item {
    id: host
    width: 760
    height: 680

    Component {
        id: viewComponent
        ChatDetailView {
            anchors.fill: parent
        }
    }

    TestCase {
        id: test
        name: "Attachments"
        when: windowShown

        property int chats: 0

        function openChat(chatId) {
            const view = createTemporaryObject(viewComponent, host, {
                chatViewModel: TestChat.chatViewModel,
                appViewModel: TestChat.appViewModel,
                chatId: chatId
            });
            verify(view !== null);
            tryVerify(() => view.screenState.hasChat);
            return view;
        }

        function openDirect() {
            chats += 1;
            return openChat(TestChat.makeChat("attach" + chats, 0));
        }

        function find(item, name) {
            if (!item)
                return null;
            if (item.objectName === name)
                return item;
            const kids = item.children || [];
            for (let i = 0; i < kids.length; ++i) {
                const found = find(kids[i], name);
                if (found)
                    return found;
            }
            // A popup's items hang off its content item.
            return item.contentItem && item.contentItem !== item ? find(item.contentItem, name) : null;
        }

        function area(view) {
            return find(view, "chatDetail.bottomArea");
        }

        // Signs in for the composer to show; `body` runs connected.
        function connected(body) {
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

        function pictures(n) {
            const out = [];
            for (let i = 0; i < n; ++i)
                out.push(TestChat.writePicture("pick" + chats + "-" + i, ["red", "green", "blue"][i % 3]));
            return out;
        }

        // A picture of the window for review when a folder is named
        // (KANDRO_SCREENSHOT_DIR).
        function shoot(name) {
            const path = TestChat.screenshotPath(name);
            if (path === "")
                return;
            let saved = false;
            verify(host.Window.window.contentItem.grabToImage(r => saved = r.saveToFile(path)));
            tryVerify(() => saved);
        }

        function cleanup() {
            TestChat.chatViewModel.composer.setInputText("");
        }

        function test_chooserOptions_data() {
            return [
                { tag: "media", name: "chatDetail.attach.media", text: "Photo or Video", symbol: true },
                { tag: "as file", name: "chatDetail.attach.photoLibrary", text: "Photo or Video as File",
                    symbol: true },
                { tag: "files", name: "chatDetail.attach.files", text: "Files", symbol: true },
                { tag: "cancel", name: "chatDetail.attach.cancel", text: "Cancel", symbol: false }
            ];
        }

        function test_chooserOptions(data) {
            const view = openDirect();
            view.screenState.composer.draft.showAttachmentPicker = true;
            const chooser = area(view).attachmentChooser;
            tryVerify(() => chooser.opened);
            const option = find(chooser.contentItem, data.name);
            verify(option !== null, data.name);
            compare(option.text, data.text);
            compare(option.symbolShown === true, data.symbol, "the option's symbol");
        }

        function test_photoOrVideoThenCancellingAddsNothing() {
            connected(photoOrVideoThenCancel);
        }

        function photoOrVideoThenCancel() {
            const view = openDirect();
            const state = view.screenState;
            TestChat.answerPicks(state, []);
            state.composer.draft.chooseMedia(false);
            TestChat.answerPicks(state, []);
            const attach = find(view, "chatDetail.attach");
            verify(attach !== null);
            tryVerify(() => attach.visible && attach.enabled);
            mouseClick(attach);
            const chooser = area(view).attachmentChooser;
            tryVerify(() => chooser.opened);
            mouseClick(find(chooser.contentItem, "chatDetail.attach.media"));
            tryCompare(chooser, "visible", false);
            compare(state.composer.draft.showAttachmentPicker, false);
            compare(state.composer.draft.sendPickedAsMedia, true);
            compare(TestChat.picksShown(), 1);
            compare(state.composer.draft.postDraft.length, 0);
            compare(TestChat.temporaryFiles().length, 0);
        }

        function test_theSheetShowsTheDraftAndCancelKeepsTheCaption() {
            const view = openDirect();
            const state = view.screenState;
            TestChat.answerPicks(state, pictures(3));
            state.composer.draft.chooseMedia(true);
            compare(state.composer.draft.postDraft.length, 3);
            const sheet = area(view).mediaSendSheet;
            tryVerify(() => sheet.opened);
            for (let i = 0; i < 3; ++i) {
                let tile = null;
                tryVerify(() => (tile = find(sheet.contentItem, "mediaSend.tile." + i)) !== null);
                tryVerify(() => tile.thumbnailReady, 5000, "thumbnail " + i);
                verify(tile.width >= 300 && tile.width <= 360, "tile width " + tile.width);
            }
            const strip = find(view, "chatDetail.postDraft");
            verify(strip === null || !strip.visible, "no strip in a direct chat");
            // The caption is the composer's text.
            sheet.caption.forceFieldFocus();
            keyClick(Qt.Key_H);
            keyClick(Qt.Key_I);
            tryCompare(TestChat.chatViewModel.composer, "inputText", "hi");
            // Removing one deletes its copy; Escape cancels the rest.
            mouseClick(find(sheet.contentItem, "mediaSend.remove.1"));
            compare(state.composer.draft.postDraft.length, 2);
            compare(TestChat.temporaryFiles().length, 2);
            keyClick(Qt.Key_Escape);
            tryCompare(sheet, "visible", false);
            compare(state.composer.draft.postDraft.length, 0);
            compare(TestChat.temporaryFiles().length, 0);
            compare(TestChat.chatViewModel.composer.inputText, "hi");
        }

        // Return in the caption sends the draft when it is the send key, and
        // breaks the line otherwise.
        function test_returnInTheCaptionSendsOnlyWhenItIsTheSendKey_data() {
            return [
                { tag: "Return sends", withReturn: true },
                { tag: "Return breaks the line", withReturn: false }
            ];
        }
        function test_returnInTheCaptionSendsOnlyWhenItIsTheSendKey(data) {
            const before = SendKey.sendWithReturn;
            SendKey.sendWithReturn = data.withReturn;
            try {
                connected(() => {
                    const view = openDirect();
                    const state = view.screenState;
                    TestChat.answerPicks(state, pictures(1));
                    state.composer.draft.chooseMedia(true);
                    const sheet = area(view).mediaSendSheet;
                    tryVerify(() => sheet.opened);
                    compare(sheet.submitOnReturn, data.withReturn);
                    sheet.caption.forceFieldFocus();
                    keyClick(Qt.Key_H);
                    keyClick(Qt.Key_Return);
                    if (data.withReturn) {
                        tryCompare(sheet, "visible", false);
                        compare(state.composer.draft.postDraft.length, 0, "sent");
                        compare(TestChat.chatViewModel.composer.inputText, "");
                        tryVerify(() => TestChat.temporaryFiles().length === 0, 10000, "the copy went with the send");
                    } else {
                        verify(sheet.opened);
                        compare(state.composer.draft.postDraft.length, 1);
                        compare(sheet.caption.area.text.split("\n").length, 2, "a new line instead");
                        state.composer.draft.discardDraftFiles();
                        tryCompare(sheet, "visible", false);
                    }
                });
            } finally {
                SendKey.sendWithReturn = before;
            }
        }

        function test_aGIFChosenInTheCaptionEditorJoinsTheDraftWhileItHasRoom() {
            const view = openDirect();
            const state = view.screenState;
            TestChat.answerPicks(state, pictures(8));
            state.composer.draft.chooseMedia(true);
            const sheet = area(view).mediaSendSheet;
            tryVerify(() => sheet.opened);
            verify(sheet.caption.gifAction !== null, "the editor's picker offers GIFs");
            // A clip from the library goes out as a looping video, a .gif as a picture.
            sheet.caption.gifAction("/library/gifs/dancing.mp4");
            sheet.caption.gifAction("/library/gifs/waving.gif");
            compare(state.composer.draft.postDraft.length, 10);
            compare(state.composer.draft.postDraft[8].isVideo, true);
            compare(state.composer.draft.postDraft[9].isVideo, false);
            compare(state.composer.draft.postDraft[9].url.toString().endsWith("waving.gif"), true);
            sheet.caption.gifAction("/library/gifs/one-too-many.gif");
            compare(state.composer.draft.postDraft.length, 10, "a full draft takes no more");
            state.composer.draft.discardDraftFiles();
            compare(TestChat.temporaryFiles().length, 0);
        }

        function test_aChannelKeepsItsDraftInTheStrip() {
            connected(channelStrip);
        }

        function channelStrip() {
            chats += 1;
            const view = openChat(TestChat.makeOwnChannel("g-strip" + chats));
            const state = view.screenState;
            TestChat.supportGroups(state);
            tryCompare(state.capabilities, "bottomArea", "bar");
            TestChat.answerPicks(state, pictures(2));
            state.composer.draft.chooseMedia(false);
            compare(state.composer.draft.postDraft.length, 2, "a channel drafts even pictures sent as files");
            let strip = null;
            tryVerify(() => (strip = find(view, "chatDetail.postDraft")) !== null && strip.visible);
            compare(find(strip, "chatDetail.postDraft.menu"), null, "no spoiler menu in a channel");
            verify(find(strip, "chatDetail.postDraft.crop") !== null);
            verify(area(view).mediaSendSheet === null || !area(view).mediaSendSheet.visible, "no sheet in a channel");
            const remove = find(strip, "chatDetail.postDraft.remove");
            // The strip settles under the message list first.
            tryVerify(() => remove.mapToItem(host, 0, 0).y > host.height / 2);
            shoot("draft-strip-channel");
            mouseClick(remove);
            compare(state.composer.draft.postDraft.length, 1);
            compare(TestChat.temporaryFiles().length, 1);
            state.composer.draft.discardDraftFiles();
            tryCompare(strip, "visible", false);
            compare(TestChat.temporaryFiles().length, 0);
        }
    }
}
