import QtQuick
import QtQuick.Controls
import QtTest
import Kandro.Composer
import Kandro.Testing

Item {
    id: root
    width: 480
    height: 240

    ComposerRow {
        id: composer
        width: 460
        chatViewModel: Fixture.chatViewModel
        connected: Fixture.session.connected
    }

    // Signed in while the connection is down.
    ComposerRow {
        id: unreachable
        y: 60
        width: 460
        chatViewModel: Fixture.chatViewModel
        connected: false
        property int sends: 0
        sendAction: function () {
            sends += 1;
        }
    }

    // Not signed in: no view model behind it.
    ComposerRow {
        id: offline
        y: 120
        width: 460
        property int sends: 0
        sendAction: function () {
            sends += 1;
        }
    }

    SignalSpy {
        id: typingEnded
        target: composer
        signalName: "typingEnded"
    }
    SignalSpy {
        id: editLatest
        target: composer
        signalName: "editLatestRequested"
    }
    SignalSpy {
        id: typingText
        target: composer
        signalName: "typingTextChanged"
    }

    TestCase {
        name: "ComposerRow"
        when: windowShown

        property var vm: Fixture.chatViewModel
        property int sentBefore: 0

        function area(row) {
            return findChild(row, "chatDetail.messageField");
        }

        function typeText(text) {
            for (const ch of text)
                keyClick(ch);
        }

        function sentSinceStart() {
            return Fixture.sentTexts().slice(sentBefore);
        }

        function initTestCase() {
            Fixture.connectAs("alice");
            tryCompare(Fixture.session, "connected", true, 10000);
            vm.target = "bob";
        }

        function init() {
            Fixture.setSendWithReturn(false);
            composer.chatKind = "direct";
            composer.recorderPhase = "idle";
            composer.draftCount = 0;
            vm.composer.setInputText("");
            typingEnded.clear();
            typingText.clear();
            editLatest.clear();
            sentBefore = Fixture.sentTexts().length;
            area(composer).forceActiveFocus();
            verify(area(composer).activeFocus);
        }

        function test_enterSendsOnceAndClearsTheField() {
            Fixture.setSendWithReturn(true);
            typeText("Hi there");
            compare(vm.composer.inputText, "Hi there");
            keyClick(Qt.Key_Return);
            compare(vm.composer.inputText, "");
            compare(area(composer).text, "");
            compare(typingEnded.count, 1);
            tryVerify(() => sentSinceStart().length === 1, 10000);
            compare(sentSinceStart()[0], "Hi there");
        }

        function test_shiftEnterStartsANewLine() {
            Fixture.setSendWithReturn(true);
            typeText("one");
            keyClick(Qt.Key_Return, Qt.ShiftModifier);
            typeText("two");
            compare(vm.composer.inputText, "one\ntwo");
            compare(typingEnded.count, 0);
            keyClick(Qt.Key_Return, Qt.ControlModifier);
            compare(vm.composer.inputText, "");
            tryVerify(() => sentSinceStart().length === 1, 10000);
            compare(sentSinceStart()[0], "one\ntwo");
        }

        function test_sendKeyChoice_data() {
            return [{
                    "tag": "off: Enter is a new line",
                    "sendWithReturn": false,
                    "modifiers": Qt.NoModifier,
                    "sends": false
                }, {
                    "tag": "off: Ctrl+Enter sends",
                    "sendWithReturn": false,
                    "modifiers": Qt.ControlModifier,
                    "sends": true
                }, {
                    "tag": "on: Enter sends",
                    "sendWithReturn": true,
                    "modifiers": Qt.NoModifier,
                    "sends": true
                }, {
                    "tag": "on: Ctrl+Enter sends too",
                    "sendWithReturn": true,
                    "modifiers": Qt.ControlModifier,
                    "sends": true
                }];
        }

        function test_sendKeyChoice(data) {
            Fixture.setSendWithReturn(data.sendWithReturn);
            typeText("ok");
            keyClick(Qt.Key_Return, data.modifiers);
            if (data.sends) {
                compare(vm.composer.inputText, "");
                tryVerify(() => sentSinceStart().length === 1, 10000);
            } else {
                compare(vm.composer.inputText, "ok\n");
                compare(sentSinceStart().length, 0);
            }
        }

        function test_emptyFieldDoesNotSend() {
            Fixture.setSendWithReturn(true);
            keyClick(Qt.Key_Return);
            keyClick(Qt.Key_Return, Qt.ControlModifier);
            compare(typingEnded.count, 0);
            compare(vm.composer.inputText, "");
            const send = findChild(composer, "chatDetail.send");
            verify(!send.visible || !send.enabled);
            // Nothing reached the SDK: a send would have been handed over by
            // the time this later one is.
            typeText("after");
            keyClick(Qt.Key_Return);
            tryVerify(() => sentSinceStart().length === 1, 10000);
            compare(sentSinceStart()[0], "after");
        }

        function test_spacesAreText() {
            Fixture.setSendWithReturn(true);
            typeText("  ");
            verify(findChild(composer, "chatDetail.send").enabled);
            keyClick(Qt.Key_Return);
            tryVerify(() => sentSinceStart().length === 1, 10000);
            compare(sentSinceStart()[0], "  ");
        }

        function test_sendButtonEndsTypingThenSends() {
            typeText("by button");
            const send = findChild(composer, "chatDetail.send");
            verify(send.visible);
            verify(send.enabled);
            mouseClick(send);
            compare(typingEnded.count, 1);
            compare(vm.composer.inputText, "");
            tryVerify(() => sentSinceStart().length === 1, 10000);
            compare(sentSinceStart()[0], "by button");
        }

        function test_textChangesReachTheHostExceptInChannels() {
            typeText("ab");
            compare(typingText.count, 2);
            compare(typingText.signalArguments[1][0], "ab");
            vm.composer.setInputText("");
            compare(typingText.count, 3);
            compare(typingText.signalArguments[2][0], "");
            composer.chatKind = "channel";
            typeText("c");
            compare(typingText.count, 3);
        }

        function test_trailingControlFollowsTheComposer_data() {
            return [{
                    "tag": "empty direct chat: record",
                    "kind": "direct",
                    "text": "",
                    "drafts": 0,
                    "phase": "idle",
                    "shown": "chatDetail.record",
                    "enabled": false
                }, {
                    "tag": "text: send",
                    "kind": "direct",
                    "text": "x",
                    "drafts": 0,
                    "phase": "idle",
                    "shown": "chatDetail.send",
                    "enabled": true
                }, {
                    "tag": "drafts alone: send",
                    "kind": "group",
                    "text": "",
                    "drafts": 1,
                    "phase": "idle",
                    "shown": "chatDetail.send",
                    "enabled": true
                }, {
                    "tag": "empty channel: disabled send",
                    "kind": "channel",
                    "text": "",
                    "drafts": 0,
                    "phase": "idle",
                    "shown": "chatDetail.send",
                    "enabled": false
                }, {
                    "tag": "unlocked recording: record",
                    "kind": "direct",
                    "text": "x",
                    "drafts": 0,
                    "phase": "recording",
                    "shown": "chatDetail.record",
                    "enabled": false
                }, {
                    "tag": "locked recording: stop",
                    "kind": "direct",
                    "text": "",
                    "drafts": 0,
                    "phase": "recordingLocked",
                    "shown": "recording.stop",
                    "enabled": true
                }, {
                    "tag": "preview: send the note",
                    "kind": "direct",
                    "text": "",
                    "drafts": 0,
                    "phase": "preview",
                    "shown": "recording.send",
                    "enabled": true
                }];
        }

        function test_trailingControlFollowsTheComposer(data) {
            composer.chatKind = data.kind;
            composer.draftCount = data.drafts;
            composer.recorderPhase = data.phase;
            vm.composer.setInputText(data.text);
            for (const name of ["chatDetail.send", "chatDetail.record", "recording.stop", "recording.send"]) {
                const control = findChild(composer, name);
                compare(control.visible && control.parent.visible, name === data.shown, name);
            }
            compare(findChild(composer, data.shown).enabled, data.enabled);
            // A running recording hides the buttons and the field but keeps the text.
            compare(findChild(composer, "chatDetail.fieldBox").visible, data.phase === "idle");
            compare(findChild(composer, "chatDetail.recordingStrip").visible, data.phase !== "idle");
            compare(vm.composer.inputText, data.text);
        }

        function test_buttonsFitTheChat_data() {
            return [{
                    "tag": "direct",
                    "kind": "direct",
                    "writable": true,
                    "attach": true,
                    "attachPost": false,
                    "writePost": false
                }, {
                    "tag": "channel",
                    "kind": "channel",
                    "writable": false,
                    "attach": false,
                    "attachPost": true,
                    "writePost": true
                }, {
                    "tag": "group that was left",
                    "kind": "group",
                    "writable": false,
                    "attach": false,
                    "attachPost": false,
                    "writePost": false
                }];
        }

        function test_buttonsFitTheChat(data) {
            composer.chatKind = data.kind;
            composer.writable = data.writable;
            compare(findChild(composer, "chatDetail.attach").visible, data.attach);
            compare(findChild(composer, "chatDetail.attachPost").visible, data.attachPost);
            compare(findChild(composer, "chatDetail.writePost").visible, data.writePost);
            composer.writable = Qt.binding(() => composer.chatKind !== "channel");
        }

        // The composer in the narrowest chat pane the main window allows (its
        // smallest width with the widest chat list), and at the window's
        // smallest and default widths: the format bar's buttons stand inside
        // the field's box, apart, clear of the emoji button, and each one
        // is in the row or in the bar's "More formatting" menu.
        function test_theFormatBarStaysInTheFieldsBox_data() {
            return [{
                    "tag": "narrowest pane",
                    "width": 276,
                    "overflows": true
                }, {
                    "tag": "smallest window",
                    "width": 396,
                    "overflows": true
                }, {
                    "tag": "default window",
                    "width": 676,
                    "overflows": false
                }];
        }

        function test_theFormatBarStaysInTheFieldsBox(data) {
            composer.width = data.width;
            try {
                waitForItemPolished(composer);
                const box = findChild(composer, "chatDetail.fieldBox");
                const bar = findChild(box, "richEditor.bar");
                waitForItemPolished(bar);
                const emojiLeft = findChild(composer, "chatDetail.mediaPicker").mapToItem(composer, 0, 0).x;
                const boxRight = box.mapToItem(composer, box.width, 0).x;
                verify(boxRight <= emojiLeft, "the field's box reaches under the emoji button");
                const ids = ["h1", "h2", "bullets", "numbers", "quote", "pre", "bold", "italic", "strike",
                             "spoiler", "code", "link"];
                let lastRight = box.mapToItem(composer, 0, 0).x;
                const inMenu = [];
                for (const id of ids.concat(["more"])) {
                    const button = findChild(bar, "richEditor.bar." + id);
                    if (button === null || !button.visible) {
                        if (id !== "more")
                            inMenu.push(id);
                        continue;
                    }
                    const left = button.mapToItem(composer, 0, 0).x;
                    const right = left + button.width;
                    verify(left >= lastRight, id + " overlaps the control before it");
                    verify(right <= boxRight, id + " reaches past the field's box");
                    lastRight = right;
                }
                verify(findChild(bar, "richEditor.bar.emoji") === null || !findChild(bar, "richEditor.bar.emoji").visible,
                       "the composer has its own emoji button");
                compare(inMenu.length > 0, data.overflows);
                const more = findChild(bar, "richEditor.bar.more");
                compare(more.visible, data.overflows);
                if (data.overflows) {
                    mouseClick(more);
                    const menu = findChild(bar, "richEditor.bar.moreMenu");
                    tryVerify(() => menu.opened);
                    for (const id of ids) {
                        const entry = findChild(bar, "richEditor.bar.more." + id);
                        compare(entry !== null && entry.visible, inMenu.includes(id), id + " in the menu");
                    }
                    compare(findChild(bar, "richEditor.bar.more.emoji"), null);
                    menu.close();
                    tryVerify(() => !menu.visible);
                }
            } finally {
                composer.width = 460;
            }
        }

        // Whichever chat it is in, each button of the composer is read by
        // what it does; the composer without a recorder still names its
        // record button.
        function test_everyButtonIsReadByWhatItDoes() {
            const names = {
                "chatDetail.attach": "Attach",
                "chatDetail.attachPost": "Attach",
                "chatDetail.writePost": "Write Post",
                "chatDetail.mediaPicker": "Emoji",
                "chatDetail.record": "Record voice message"
            };
            for (const id in names)
                compare(findChild(offline, id).Accessible.name, names[id], id);
        }

        function test_attachToPostStopsAtTenDrafts() {
            composer.chatKind = "channel";
            const attachPost = findChild(composer, "chatDetail.attachPost");
            composer.draftCount = 9;
            verify(attachPost.enabled);
            composer.draftCount = 10;
            verify(!attachPost.enabled);
        }

        function test_sendKeyMenuIsAChoiceOfOne() {
            typeText("x");
            const send = findChild(composer, "chatDetail.send");
            compare(send.ToolTip.text, "Send with Ctrl+Enter");
            const modifierEntry = findChild(composer, "chatDetail.sendKey.modifier");
            const returnEntry = findChild(composer, "chatDetail.sendKey.return");
            verify(modifierEntry.checked);
            verify(!returnEntry.checked);

            // Choosing the entry that is on leaves it on.
            modifierEntry.triggered();
            verify(modifierEntry.checked);
            compare(SendKey.sendWithReturn, false);
            returnEntry.triggered();
            compare(SendKey.sendWithReturn, true);
            verify(returnEntry.checked);
            verify(!modifierEntry.checked);
            compare(send.ToolTip.text, "Send with Enter");
            returnEntry.triggered();
            verify(returnEntry.checked);
        }

        // At the keyboard: Tab leaves the field, with no tab typed, and
        // reaches the send button, which shows the send key while it has
        // the focus; Space sends, the Menu key opens the send-key choice.
        function test_theSendButtonByKeyboard() {
            typeText("by keys");
            const send = findChild(composer, "chatDetail.send");
            const focused = () => root.Window.activeFocusItem;
            for (let i = 0; i < 6 && focused() !== send; ++i) {
                keyClick(Qt.Key_Tab);
                verify(!area(composer).activeFocus, "Tab " + i + " stayed in the field");
            }
            compare(focused(), send);
            compare(vm.composer.inputText, "by keys");
            verify(send.ToolTip.visible, "the send key is shown");
            compare(send.ToolTip.text, "Send with Ctrl+Enter");
            keyClick(Qt.Key_Menu);
            const menu = findChild(composer, "chatDetail.sendKeyMenu");
            tryCompare(menu, "opened", true);
            keyClick(Qt.Key_Escape);
            tryCompare(menu, "visible", false);
            send.forceActiveFocus(Qt.TabFocusReason);
            keyClick(Qt.Key_Space);
            tryVerify(() => sentSinceStart().length === 1, 10000);
            compare(sentSinceStart()[0], "by keys");
        }

        function test_upInTheEmptyFieldAsksToEditTheLatestMessage() {
            keyClick(Qt.Key_Up);
            compare(editLatest.count, 1);
            typeText("a");
            keyClick(Qt.Key_Up);
            compare(editLatest.count, 1);
            compare(vm.composer.inputText, "a");
        }

        function test_withoutAViewModelNothingSends() {
            const field = area(offline);
            verify(!offline.connected);
            field.forceActiveFocus();
            Fixture.setSendWithReturn(true);
            keyClick("x");
            keyClick(Qt.Key_Return);
            compare(offline.sends, 0);
            verify(!findChild(offline, "chatDetail.attach").enabled);
        }

        // While the connection is down a text is still sent (it waits for
        // the connection); files wait in the draft, and nothing can be
        // attached.
        function test_whileNotConnectedTextIsSentButNotFiles() {
            unreachable.sends = 0;
            unreachable.draftCount = 0;
            area(unreachable).forceActiveFocus();
            Fixture.setSendWithReturn(true);
            keyClick("x");
            compare(vm.composer.inputText, "x");
            verify(findChild(unreachable, "chatDetail.send").enabled);
            keyClick(Qt.Key_Return);
            compare(unreachable.sends, 1);
            verify(!findChild(unreachable, "chatDetail.attach").enabled);
            unreachable.draftCount = 1;
            keyClick("y");
            verify(!findChild(unreachable, "chatDetail.send").enabled);
            keyClick(Qt.Key_Return);
            compare(unreachable.sends, 1);
            unreachable.draftCount = 0;
            vm.composer.setInputText("");
        }
    }
}
