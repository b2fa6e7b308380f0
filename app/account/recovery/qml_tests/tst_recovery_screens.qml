import QtQuick
import QtQuick.Controls
import QtTest
import Kandro.Recovery
import Kandro.Testing

Item {
    id: host
    width: 900
    height: 760

    readonly property string phrase: "lamp river cloud stone amber pilot echo frost"

    Component {
        id: sheetComponent
        RecoveryView {
            vm: RecoveryViewModel {}
        }
    }
    Component {
        id: typeComponent
        TypePhraseView {
            width: 480
        }
    }
    Component {
        id: restoreComponent
        RestoreWithPhraseView {
            width: 480
        }
    }
    Component {
        id: newPhraseComponent
        NewRecoveryPhraseView {
            width: 480
        }
    }
    Component {
        id: pageComponent
        ChatBackupPage {
            width: 520
            height: 480
        }
    }
    Component {
        id: protectComponent
        ProtectChatsSheet {}
    }

    TestCase {
        name: "RecoveryScreens"
        when: windowShown

        function find(root, name) {
            const item = findChild(root, name);
            verify(item !== null, "no " + name);
            return item;
        }

        // Pictures only: the pause lets the switches' handles finish moving.
        function shot(item, name) {
            if (Probe.shots === "")
                return;
            wait(300);
            grabImage(item).save(Probe.shots + "/" + name + ".png");
        }

        function openSheet() {
            const sheet = createTemporaryObject(sheetComponent, host);
            sheet.shown = true;
            tryCompare(sheet, "opened", true);
            return sheet;
        }

        function typeInto(field, text) {
            field.forceActiveFocus();
            field.selectAll();
            for (const c of text)
                keyClick(c);
        }

        // A reset link read from a QR picture fills the field and is
        // redeemed at once (this token is unknown, so it fails).
        function test_aPicturedLinkFillsTheFieldAndIsRedeemed() {
            const sheet = openSheet();
            sheet.vm.phase = RecoveryViewModel.WaitingForLink;
            const c = sheet.contentItem;
            const buttons = find(c, "recovery.manualToken.qr");
            tryVerify(() => buttons.visible);
            const link = "https://kandro.org/confirm?token=no-such-token";
            buttons.reader.readPicture(Probe.qrPicture(link));
            tryCompare(find(c, "recovery.manualToken.field"), "text", link, 10000);
            tryCompare(sheet.vm, "phase", RecoveryViewModel.Failed, 30000);
        }

        function test_noCloseWhileALinkIsRedeemed() {
            const sheet = openSheet();
            const close = find(sheet.header, "recovery.close");
            verify(close.visible);
            sheet.vm.redeem("no-such-token");
            compare(sheet.vm.phase, RecoveryViewModel.Redeeming);
            verify(!close.visible, "no Close while redeeming");
            compare(sheet.closePolicy, Popup.NoAutoClose);
            tryCompare(sheet.vm, "phase", RecoveryViewModel.Failed, 30000);
            verify(close.visible);
            compare(find(sheet.contentItem, "recovery.failed.message").text,
                    "This recovery link has expired or was already used");
            shot(host, "recovery-failed");
        }

        function test_phraseRecoveryNeedsTheToggleBeforeCloseOrDone() {
            const sheet = openSheet();
            const c = sheet.contentItem;
            shot(host, "recovery-choose");
            mouseClick(find(c, "recovery.method.codeword"));
            compare(sheet.vm.phase, RecoveryViewModel.EnterCodewordDirect);
            const confirm = find(c, "recovery.direct.confirm");
            typeInto(find(c, "recovery.username.field"), "gina");
            verify(!confirm.enabled, "no phrase yet");
            const phraseField = find(find(c, "recovery.directCodeword.field"), "secureField.input");
            typeInto(phraseField, "   ");
            verify(!confirm.enabled, "a phrase of blanks");
            typeInto(phraseField, host.phrase);
            verify(confirm.enabled);
            shot(host, "recovery-phrase");
            mouseClick(confirm);
            tryCompare(sheet.vm, "phase", RecoveryViewModel.Credentials, 30000);

            const close = find(sheet.header, "recovery.close");
            const done = find(c, "recovery.credentials.done");
            verify(!close.visible, "no Close before the toggle");
            compare(sheet.closePolicy, Popup.NoAutoClose);
            verify(!done.enabled);
            verify(find(c, "recovery.credentials.codeword").visible);
            // A new phrase is offered as a CSV file first.
            tryCompare(sheet.csvQuestion, "opened", true);
            mouseClick(find(sheet.csvQuestion.footer, "recovery.csv.notNow"));
            tryCompare(sheet.csvQuestion, "opened", false);
            shot(host, "recovery-credentials");
            mouseClick(find(c, "recovery.credentials.savedAck"));
            verify(close.visible);
            verify(done.enabled);
            mouseClick(done);
            verify(find(c, "recovery.phraseCheck").visible, "a shown phrase is checked first");
        }

        function test_eightWordsEnableSaveWhateverTheSpacing_data() {
            return [
                { tag: "7 words", text: "a b c d e f g", enabled: false },
                { tag: "9 words", text: "a b c d e f g h i", enabled: false },
                { tag: "8 with line breaks", text: "\n a  b\nc\td e\n\nf g h \n", enabled: true }
            ];
        }
        function test_eightWordsEnableSaveWhateverTheSpacing(data) {
            const type = createTemporaryObject(typeComponent, host);
            type.phrase = data.text;
            compare(find(type, "phrase.typed.save").enabled, data.enabled);
            const restore = createTemporaryObject(restoreComponent, host);
            restore.phrase = data.text;
            compare(find(restore, "phrase.restore").enabled, data.enabled);
        }

        function test_withoutAClientSaveAndRestoreStayOpenAndQuiet() {
            const type = createTemporaryObject(typeComponent, host);
            const typeDone = signalSpy.createObject(host, { target: type, signalName: "done" });
            type.phrase = host.phrase;
            mouseClick(find(type, "phrase.typed.save"));
            compare(typeDone.count, 0);
            compare(type.phrase, host.phrase);

            const restore = createTemporaryObject(restoreComponent, host, { y: 300 });
            restore.phrase = host.phrase;
            mouseClick(find(restore, "phrase.restore"));
            verify(!restore.restoring);
            verify(find(restore, "phrase.restore").enabled);
            verify(!find(restore, "phrase.restore.message").visible);
            shot(host, "restore-with-phrase");
        }

        function test_newPhraseStages() {
            const view = createTemporaryObject(newPhraseComponent, host);
            compare(view.stage, "password");
            const create = find(view, "phrase.create");
            verify(!create.enabled);
            typeInto(find(find(view, "phrase.password"), "secureField.input"), " ");
            verify(create.enabled, "a password of blanks counts");
            shot(view, "new-phrase-password");
            mouseClick(create);
            compare(view.stage, "words");
            compare(view.model.words().length, 8);
            tryCompare(view.csvQuestion, "opened", true);
            mouseClick(find(view.csvQuestion.footer, "phrase.csv.notNow"));
            tryCompare(view.csvQuestion, "opened", false);
            const done = find(view, "phrase.done");
            verify(!done.enabled);
            mouseClick(find(view, "phrase.saved"));
            verify(done.enabled);
            shot(view, "new-phrase-words");
            mouseClick(done);
            compare(view.stage, "check");
            view.model.checking = false;  // "Show the Phrase Again"
            verify(view.model.saved, "the toggle stays on");

            // A wrong password: back to the password, which is kept.
            Probe.noteBackup("invalid_password", 0);
            compare(view.stage, "password");
            verify(!view.model.saved);
            verify(!view.model.passwordEmpty);
            // Events that are not the end change nothing; the end closes.
            const finished = signalSpy.createObject(host, { target: view, signalName: "done" });
            mouseClick(create);
            tryCompare(view.csvQuestion, "opened", true);
            mouseClick(find(view.csvQuestion.footer, "phrase.csv.notNow"));
            Probe.noteBackup("uploaded", 0);
            Probe.noteBackup("restored", 0);
            compare(view.stage, "words");
            compare(finished.count, 0);
            Probe.noteBackup("codeword_set", 0);
            compare(finished.count, 1);
        }

        function test_backupSectionRows_data() {
            return [
                { tag: "none", fix: "Create a recovery phrase to back up your chats", on: false, usable: false },
                { tag: "off", fix: "", on: false, usable: true },
                { tag: "on", fix: "", on: true, usable: true },
                { tag: "stale", fix: "Enter your recovery phrase to keep the backup up to date", on: true, usable: true }
            ];
        }
        function test_backupSectionRows(data) {
            const page = createTemporaryObject(pageComponent, host);
            page.section.backupState = data.tag;
            const fix = find(page.section, "backup.fix");
            compare(fix.visible, data.fix !== "");
            if (data.fix !== "")
                compare(find(fix, "backup.fix.text").text, data.fix);
            const sw = find(page.section, "backup.switch");
            compare(sw.checked, data.on);
            compare(sw.enabled, data.usable);
            const change = find(page.section, "backup.change");
            page.section.e2eeState = "needs_link";
            verify(!change.enabled);
            page.section.e2eeState = "ready";
            verify(change.enabled);
            shot(page, "backup-section-" + data.tag);
            if (data.fix !== "") {
                mouseClick(fix);
                compare(page.backupSheet, data.tag === "stale" ? "type" : "change");
                tryCompare(page.sheets.sheetDialog, "opened", true);
                shot(host, "backup-sheet-" + page.backupSheet);
                mouseClick(find(page.sheets.sheetDialog.header, "backup.sheet.cancel"));
                tryCompare(page, "backupSheet", "");
            }
        }

        function test_switchingOffAsksAndCancelLeavesItOn() {
            const page = createTemporaryObject(pageComponent, host);
            page.section.backupState = "on";
            const sw = find(page.section, "backup.switch");
            mouseClick(sw);
            verify(page.askingBackupOff);
            verify(sw.checked, "the switch follows the state, not the click");
            tryCompare(page.sheets.turnOffDialog, "opened", true);
            shot(host, "backup-turn-off");
            mouseClick(find(page.sheets.turnOffDialog.footer, "backup.turnOffCancel"));
            tryCompare(page, "askingBackupOff", false);
            verify(sw.checked);
            compare(page.section.backupState, "on");
        }

        function test_protectSheetCreateAndLater() {
            const sheet = createTemporaryObject(protectComponent, host);
            sheet.shown = true;
            tryCompare(sheet, "opened", true);
            shot(host, "protect-chats");
            mouseClick(find(sheet.contentItem, "protect.create"));
            verify(sheet.creating);
            verify(find(sheet.contentItem, "phrase.create").visible, "the new phrase screen in place");
            sheet.close();
            tryCompare(sheet, "opened", false);
            sheet.shown = false;
            sheet.shown = true;
            tryCompare(sheet, "opened", true);
            verify(!sheet.creating, "a new offer starts with the invitation");
            const later = find(sheet.contentItem, "protect.later");
            mouseClick(later);
            tryCompare(sheet, "opened", false);
        }
    }

    Component {
        id: signalSpy
        SignalSpy {}
    }
}
