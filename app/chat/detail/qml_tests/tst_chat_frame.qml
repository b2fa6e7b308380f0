import QtQuick
import QtQuick.Controls
import QtTest
import Kandro.ChatDetail
import Kandro.Testing

// The frame of the open chat: the header's buttons, the settings sheet and
// what its actions lead to, the confirmations, the banners and the
// closed-room bar.
Item {
    id: host
    width: 720
    height: 800

    Component {
        id: viewComponent
        ChatDetailView {
            anchors.fill: parent
        }
    }

    TestCase {
        id: test
        name: "ChatFrame"
        when: windowShown

        property int chats: 0

        function makeView(chatId) {
            const view = createTemporaryObject(viewComponent, host, {
                chatViewModel: TestChat.chatViewModel,
                appViewModel: TestChat.appViewModel,
                chatId: chatId
            });
            verify(view !== null);
            return view;
        }

        function openDirect() {
            chats += 1;
            const peer = "frame" + chats;
            return { view: makeView(TestChat.makeChat(peer, 2)), peer: peer };
        }

        function openRoom(kind, state) {
            chats += 1;
            const id = TestChat.makeRoom("g-frame" + chats, kind, state);
            return { view: makeView(id), id: id };
        }

        function findChild(item, name) {
            if (!item)
                return null;
            if (item.objectName === name)
                return item;
            for (let i = 0; i < item.children.length; ++i) {
                const found = findChild(item.children[i], name);
                if (found)
                    return found;
            }
            return null;
        }

        // `item` once it and everything that places it are laid out: a
        // banner that has just come up takes its place in the screen's
        // layout only at the next polish, and a click before then lands on
        // whatever stands there now (a person sees the banner only after).
        function shown(item) {
            verify(item !== null);
            for (let p = item; p; p = p.parent)
                verify(waitForItemPolished(p), "laid out: " + p);
            return item;
        }

        function settingsItem(view, name) {
            return findChild(view.chatSettingsSheet.contentItem, name);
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
                // The old client closes after `connected` drops; a new session
                // started before then would be ignored.
                tryVerify(() => !TestChat.isDisconnecting(), 10000);
            }
        }

        function test_theTitleOpensTheChatsInformation_data() {
            return [
                { tag: "direct", kind: "direct", settings: true },
                { tag: "group", kind: "group", settings: false },
                { tag: "channel", kind: "channel", settings: false }
            ];
        }

        function test_theTitleOpensTheChatsInformation(data) {
            const view = data.kind === "direct" ? openDirect().view : openRoom(data.kind, "").view;
            const title = findChild(view, "chatDetail.titleButton");
            verify(title.visible);
            mouseClick(title, 4, title.height / 2);
            if (data.settings) {
                tryCompare(view.chatSettingsSheet, "opened", true);
                verify(!view.groupInfoSheet.visible);
                view.chatSettingsSheet.close();
                tryCompare(view.screenState.confirmations, "showChatSettings", false);
            } else {
                tryCompare(view.groupInfoSheet, "opened", true);
                verify(!view.chatSettingsSheet.visible);
                keyClick(Qt.Key_Escape);
                tryCompare(view.screenState.confirmations, "showGroupInfo", false);
            }
        }

        function test_cancelLeavesSelectionMode() {
            const view = openDirect().view;
            view.screenState.selection.isSelecting = true;
            const cancel = findChild(view, "chatDetail.selection.cancel");
            tryCompare(cancel, "visible", true);
            verify(!findChild(view, "chatDetail.titleButton").visible);
            verify(!findChild(view, "chatDetail.avatar").visible);
            mouseClick(cancel);
            compare(view.screenState.selection.isSelecting, false);
            compare(view.screenState.selection.selectedMessageIds.length, 0);
            verify(!cancel.visible);
            verify(findChild(view, "chatDetail.titleButton").visible);
        }

        function test_theVideoTileClosesTheSheetAndInvites() {
            withConnection(() => {
                const chat = openDirect();
                const invites = [];
                chat.view.onCallInvite = (peer, room, kind) => invites.push([peer, room, kind]);
                chat.view.screenState.confirmations.openChatInfo();
                tryCompare(chat.view.chatSettingsSheet, "opened", true);
                let tile = null;
                tryVerify(() => (tile = settingsItem(chat.view, "chatSettings.videoCall")) !== null);
                // Its rows read by their titles, the shared ones with their counts.
                compare(settingsItem(chat.view, "chatSettings.wallpaper").Accessible.name, "Wallpaper");
                let photos = null;
                tryVerify(() => (photos = settingsItem(chat.view, "shared.media")) !== null);
                compare(photos.Accessible.name, "Photos and Videos, 0");
                compare(settingsItem(chat.view, "shared.groups").Accessible.name, "Groups in Common, 0");
                tryCompare(tile, "enabled", true);
                mouseClick(tile);
                tryCompare(chat.view.chatSettingsSheet, "visible", false);
                compare(invites.length, 1);
                compare(invites[0][0], chat.peer);
                compare(invites[0][1], chat.view.chatId.toUpperCase());
                compare(invites[0][2], "video");
            });
        }

        function test_settingsSheetOfARoomLeavesOutThePeersSections() {
            const room = openRoom("group", "");
            room.view.screenState.confirmations.openChatInfo();
            compare(room.view.screenState.confirmations.showGroupInfo, true);
            keyClick(Qt.Key_Escape);
            tryCompare(room.view.screenState.confirmations, "showGroupInfo", false);
            room.view.screenState.confirmations.showChatSettings = true;
            tryCompare(room.view.chatSettingsSheet, "opened", true);
            let shared = null;
            tryVerify(() => (shared = settingsItem(room.view, "chatSettings.shared")) !== null);
            verify(!shared.visible);
            verify(!settingsItem(room.view, "chatSettings.blockAndReport").visible);
            verify(settingsItem(room.view, "chatSettings.wallpaper").visible);
            // Offline: no calls, but muting still works.
            verify(!settingsItem(room.view, "chatSettings.voiceCall").enabled);
            const mute = settingsItem(room.view, "chatSettings.mute");
            compare(mute.text, "mute");
            mouseClick(mute);
            tryCompare(mute, "text", "unmute");
            // The room's id makes no contact: the tile is there, disabled.
            const contact = settingsItem(room.view, "chatSettings.editContact");
            verify(contact.visible);
            verify(!contact.enabled);
            mouseClick(contact);
            verify(!settingsItem(room.view, "chatSettings").contactEditor.visible);
            room.view.chatSettingsSheet.close();
        }

        // Each settings action closes the sheet and raises its confirmation;
        // Escape (or any button) sets the flag back so it can come again.
        function test_confirmationsResetTheirFlagOnEveryWayOut_data() {
            return [
                { tag: "clear mine", button: "chatSettings.clearMine", flag: "showClearMineConfirm", dialog: "clearMine" },
                { tag: "clear both", button: "chatSettings.clearBoth", flag: "showClearBothConfirm", dialog: "clearBoth" },
                { tag: "delete chat", button: "chatSettings.deleteChat", flag: "showingDeleteAlert", dialog: "deleteChat" }
            ];
        }

        function test_confirmationsResetTheirFlagOnEveryWayOut(data) {
            const chat = openDirect();
            const state = chat.view.screenState;
            for (let round = 0; round < 2; ++round) {
                state.confirmations.showChatSettings = true;
                tryCompare(chat.view.chatSettingsSheet, "opened", true);
                let button = null;
                tryVerify(() => (button = settingsItem(chat.view, data.button)) !== null);
                mouseClick(button);
                tryCompare(chat.view.chatSettingsSheet, "visible", false);
                const dialog = chat.view.confirmations[data.dialog];
                tryCompare(dialog, "opened", true);
                compare(state.confirmations[data.flag], true);
                verify(dialog.message.indexOf(chat.peer) >= 0);
                keyClick(Qt.Key_Escape);
                // Closed, the confirmation is dropped.
                tryCompare(chat.view.confirmations, data.dialog, null);
                compare(state.confirmations[data.flag], false);
            }
        }

        function test_deleteForBothClosesTheScreen() {
            const chat = openDirect();
            const closed = createTemporaryObject(spyComponent, test, {
                target: chat.view,
                signalName: "dismissed"
            });
            // Nothing is built for a confirmation nobody asked for.
            for (const name of ["deleteChat", "clearMine", "clearBoth", "deleteMessages"])
                compare(chat.view.confirmations[name], null);
            chat.view.screenState.confirmations.showingDeleteAlert = true;
            const dialog = chat.view.confirmations.deleteChat;
            tryCompare(dialog, "opened", true);
            mouseClick(findChild(dialog.footer, "chatDetail.deleteChat.forBoth"));
            tryCompare(closed, "count", 1);
            // Closed, the confirmation is dropped.
            tryCompare(chat.view.confirmations, "deleteChat", null);
            compare(chat.view.screenState.confirmations.showingDeleteAlert, false);
        }

        function test_messageDialogOfARoomMember() {
            const room = openRoom("channel", "");
            room.view.screenState.selection.requestDeleteMessages([]);
            const dialog = room.view.confirmations.deleteMessages;
            tryCompare(dialog, "opened", true);
            compare(dialog.title, "Delete 0 message(s)");
            compare(dialog.message, "The message is removed from this device only.");
            verify(!findChild(dialog.footer, "chatDetail.deleteMessages.forEveryone").visible);
            mouseClick(findChild(dialog.footer, "chatDetail.deleteMessages.cancel"));
            tryCompare(room.view.confirmations, "deleteMessages", null);
            compare(room.view.screenState.selection.showDeleteScopeDialog, false);
        }

        function test_closedRoomBarOffersJoinForALeftPublicChannel() {
            const room = openRoom("channel", "left");
            TestChat.setRoomDetails(room.id, "public", 40);
            let join = null;
            tryVerify(() => (join = findChild(room.view, "chatDetail.rejoin")) !== null);
            tryCompare(join, "visible", true);
            // Offline: shown but disabled.
            compare(join.enabled, false);
            compare(room.view.screenState.header.roomLine, "40 subscribers");
            TestChat.setRoomDetails(room.id, "", -1);
            tryCompare(join, "visible", false);
        }

        // A peer whose account is found deleted: the header says so, and
        // the line "This account was deleted" takes the composer's place
        // across the whole width.
        function test_aDeletedPeersChatSaysSoInPlaceOfTheComposer() {
            withConnection(() => {
                const chat = openDirect();
                const state = chat.view.screenState;
                tryCompare(state.capabilities, "bottomArea", "bar");
                TestChat.markPeerDeleted(chat.peer);
                tryCompare(state.header, "peerDeleted", true);
                compare(state.header.headerTitle, "Deleted account");
                tryCompare(state.capabilities, "bottomArea", "deletedAccount");
                let line = null;
                tryVerify(() => (line = findChild(chat.view, "chatDetail.accountDeleted")) !== null && line.visible);
                compare(line.text, "This account was deleted");
                compare(line.horizontalAlignment, Text.AlignHCenter);
                compare(line.width, chat.view.width);
                verify(findChild(chat.view, "chatDetail.record") === null, "no composer");
                if (TestChat.screenshotPath("x") !== "")
                    shoot("frame-deleted-account");
            });
        }

        function test_unknownSenderBannerShowsOnceConnectedUntilLater() {
            const chat = openDirect();
            const banner = findChild(chat.view, "chatDetail.unknownSender");
            verify(!banner.visible);
            withConnection(() => {
                tryCompare(banner, "visible", true);
                compare(findChild(banner, "chatDetail.unknownSender.text").text,
                        "User " + chat.peer + " is not in your contacts");
                mouseClick(shown(findChild(banner, "chatDetail.unknownSender.later")));
                verify(!banner.visible);
                // "Later" holds for that screen only: a new screen of the
                // same chat shows the banner again.
                const again = makeView(chat.view.chatId);
                tryCompare(findChild(again, "chatDetail.unknownSender"), "visible", true);
            });
        }

        // "Add Contact" opens the editor with the peer's id filled in and
        // locked; saving links the chat to the new contact, so the banner
        // goes and the settings' contact tile edits it from then on.
        function test_addContactFromTheBannerLinksTheChat() {
            withConnection(() => {
                const chat = openDirect();
                const banner = findChild(chat.view, "chatDetail.unknownSender");
                tryCompare(banner, "visible", true);
                mouseClick(shown(findChild(banner, "chatDetail.unknownSender.add")));
                tryCompare(chat.view.contactSheet, "opened", true);
                const editor = chat.view.contactSheet.editor;
                verify(editor !== null);
                compare(editor.model.isEditMode, false);
                compare(editor.model.kandroId, chat.peer);
                compare(editor.model.kandroIdLocked, true);
                editor.model.fields.givenName = "Frank";
                mouseClick(findChild(editor, "contacts.editor.save"));
                tryCompare(chat.view.contactSheet, "visible", false);
                compare(chat.view.screenState.notices.showCreateContactSheet, false);
                tryCompare(banner, "visible", false);
                tryCompare(chat.view.screenState.header, "title", "Frank");

                chat.view.screenState.confirmations.showChatSettings = true;
                tryCompare(chat.view.chatSettingsSheet, "opened", true);
                let tile = null;
                tryVerify(() => (tile = settingsItem(chat.view, "chatSettings.editContact")) !== null);
                compare(tile.text, "edit");
                mouseClick(tile);
                const sheet = settingsItem(chat.view, "chatSettings").contactEditor;
                tryCompare(sheet, "opened", true);
                compare(sheet.editor.model.isEditMode, true);
                compare(sheet.editor.model.fields.givenName, "Frank");
                mouseClick(findChild(sheet.editor, "contacts.editor.cancel"));
                tryCompare(sheet, "visible", false);
                chat.view.chatSettingsSheet.close();
            });
        }

        // Escape closes the editor without saving: the flag drops, so the
        // banner's button opens it again, and the chat stays unlinked.
        function test_closingTheContactEditorKeepsTheBanner() {
            withConnection(() => {
                const chat = openDirect();
                const banner = findChild(chat.view, "chatDetail.unknownSender");
                tryCompare(banner, "visible", true);
                for (let round = 0; round < 2; ++round) {
                    mouseClick(shown(findChild(banner, "chatDetail.unknownSender.add")));
                    tryCompare(chat.view.contactSheet, "opened", true);
                    keyClick(Qt.Key_Escape);
                    tryCompare(chat.view.contactSheet, "visible", false);
                    compare(chat.view.screenState.notices.showCreateContactSheet, false);
                    verify(banner.visible);
                }
            });
        }

        // The settings' wallpaper entry opens the picker for this chat; a
        // pick shows behind the list at once and is kept for the chat (a new
        // screen of it shows it), "Same as Default" takes it back.
        function test_wallpaperPickedInTheSettingsIsTheChatsOwn() {
            const chat = openDirect();
            const other = openDirect();
            chat.view.screenState.confirmations.showChatSettings = true;
            tryCompare(chat.view.chatSettingsSheet, "opened", true);
            let entry = null;
            tryVerify(() => (entry = settingsItem(chat.view, "chatSettings.wallpaper")) !== null);
            mouseClick(entry);
            let picker = null;
            tryVerify(() => (picker = settingsItem(chat.view, "wallpaper.picker")) !== null);
            compare(picker.chat, chat.view.chatId.toUpperCase());
            tryCompare(settingsItem(chat.view, "chatSettings").stack, "busy", false);
            let tile = null;
            tryVerify(() => (tile = findChild(picker, "wallpaper.sky")) !== null && tile.visible);
            mouseClick(tile);
            tryCompare(picker, "current", "sky");
            tryCompare(chat.view.screenState.list, "wallpaper", "sky");
            // Back leads to the settings again; closing keeps the choice.
            mouseClick(settingsItem(chat.view, "chatSettings.back"));
            tryVerify(() => settingsItem(chat.view, "chatSettings.close").visible);
            chat.view.chatSettingsSheet.close();
            tryCompare(chat.view.chatSettingsSheet, "visible", false);
            compare(chat.view.screenState.list.wallpaper, "sky");

            const again = makeView(chat.view.chatId);
            tryCompare(again.screenState.list, "wallpaper", "sky");
            // Another chat keeps the default.
            compare(other.view.screenState.list.wallpaper, "none");

            again.screenState.confirmations.showChatSettings = true;
            tryCompare(again.chatSettingsSheet, "opened", true);
            tryVerify(() => (entry = settingsItem(again, "chatSettings.wallpaper")) !== null);
            mouseClick(entry);
            tryVerify(() => (picker = settingsItem(again, "wallpaper.picker")) !== null);
            tryCompare(settingsItem(again, "chatSettings").stack, "busy", false);
            let same = null;
            tryVerify(() => (same = findChild(picker, "wallpaper.default")) !== null && same.visible);
            mouseClick(same);
            tryCompare(again.screenState.list, "wallpaper", "none");
            again.chatSettingsSheet.close();
            tryCompare(again.chatSettingsSheet, "visible", false);
        }

        // Pictures of the frame for review, only when a folder is named
        // (KANDRO_SCREENSHOT_DIR); popups are drawn in the window's overlay,
        // so the whole window is grabbed.
        function shoot(name) {
            const path = TestChat.screenshotPath(name);
            let saved = false;
            verify(host.Window.window.contentItem.grabToImage(r => saved = r.saveToFile(path)));
            tryVerify(() => saved);
        }

        function test_screenshots() {
            if (TestChat.screenshotPath("x") === "")
                skip("no screenshot folder named");
            withConnection(() => {
                const chat = openDirect();
                tryCompare(findChild(chat.view, "chatDetail.unknownSender"), "visible", true);
                shoot("frame-banner");
                mouseClick(shown(findChild(chat.view, "chatDetail.unknownSender.add")));
                tryCompare(chat.view.contactSheet, "opened", true);
                wait(200);
                shoot("frame-contact-editor");
                chat.view.contactSheet.close();
                tryCompare(chat.view.contactSheet, "visible", false);
                chat.view.screenState.confirmations.showChatSettings = true;
                tryCompare(chat.view.chatSettingsSheet, "opened", true);
                let entry = null;
                tryVerify(() => (entry = settingsItem(chat.view, "chatSettings.wallpaper")) !== null);
                mouseClick(entry);
                tryVerify(() => settingsItem(chat.view, "wallpaper.picker") !== null);
                tryCompare(settingsItem(chat.view, "chatSettings").stack, "busy", false);
                mouseClick(findChild(settingsItem(chat.view, "wallpaper.picker"), "wallpaper.sky"));
                tryCompare(chat.view.screenState.list, "wallpaper", "sky");
                wait(200);
                shoot("frame-wallpaper-picker");
                chat.view.chatSettingsSheet.close();
                tryCompare(chat.view.chatSettingsSheet, "visible", false);
                wait(200);
                shoot("frame-wallpaper-chat");
                mouseClick(findChild(chat.view, "chatDetail.titleButton"), 4, 10);
                tryCompare(chat.view.chatSettingsSheet, "opened", true);
                tryVerify(() => (entry = settingsItem(chat.view, "chatSettings.wallpaper")) !== null);
                mouseClick(entry);
                tryVerify(() => settingsItem(chat.view, "wallpaper.picker") !== null);
                tryCompare(settingsItem(chat.view, "chatSettings").stack, "busy", false);
                mouseClick(findChild(settingsItem(chat.view, "wallpaper.picker"), "wallpaper.default"));
                tryCompare(chat.view.screenState.list, "wallpaper", "none");
                chat.view.chatSettingsSheet.close();
                tryCompare(chat.view.chatSettingsSheet, "visible", false);
                chat.view.screenState.confirmations.showChatSettings = true;
                tryCompare(chat.view.chatSettingsSheet, "opened", true);
                wait(200);
                shoot("frame-settings-direct");
                chat.view.chatSettingsSheet.close();
                tryCompare(chat.view.chatSettingsSheet, "visible", false);
                const dialogs = [["showingDeleteAlert", "deleteChat"], ["showClearMineConfirm", "clearMine"],
                                 ["showClearBothConfirm", "clearBoth"]];
                for (const [flag, dialog] of dialogs) {
                    chat.view.screenState.confirmations[flag] = true;
                    tryCompare(chat.view.confirmations[dialog], "opened", true);
                    shoot("frame-confirm-" + dialog);
                    chat.view.confirmations[dialog].close();
                    tryCompare(chat.view.confirmations, dialog, null);
                }
                chat.view.screenState.selection.requestDeleteMessages([]);
                tryCompare(chat.view.confirmations.deleteMessages, "opened", true);
                shoot("frame-confirm-deleteMessages-direct");
                chat.view.confirmations.deleteMessages.close();
                tryCompare(chat.view.confirmations, "deleteMessages", null);
                chat.view.screenState.selection.isSelecting = true;
                shoot("frame-selection-cancel");
                chat.view.destroy();

                const room = openRoom("channel", "left");
                TestChat.setRoomDetails(room.id, "public", 12);
                tryVerify(() => findChild(room.view, "chatDetail.rejoin") !== null);
                shoot("frame-closed-channel");
                room.view.screenState.confirmations.showChatSettings = true;
                tryCompare(room.view.chatSettingsSheet, "opened", true);
                wait(200);
                shoot("frame-settings-room");
                room.view.chatSettingsSheet.close();
                room.view.screenState.selection.requestDeleteMessages([]);
                tryCompare(room.view.confirmations.deleteMessages, "opened", true);
                shoot("frame-confirm-deleteMessages-room");
                room.view.confirmations.deleteMessages.close();
                room.view.destroy();

                const group = openRoom("group", "");
                TestChat.setRoomDetails(group.id, "", 12);
                tryCompare(group.view.screenState.header, "roomLine", "12 members");
                shoot("frame-header-group");
            });
        }
    }

    Component {
        id: spyComponent
        SignalSpy {}
    }
}
