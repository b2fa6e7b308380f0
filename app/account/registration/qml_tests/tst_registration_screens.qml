import QtQuick
import QtQuick.Controls
import QtTest
import Kandro.Registration
import Kandro.Testing

Item {
    id: host
    width: 900
    height: 760

    Component {
        id: sheetComponent
        RegistrationView {
            vm: RegistrationViewModel {}
        }
    }

    TestCase {
        name: "RegistrationScreens"
        when: windowShown

        function find(root, name) {
            const item = findChild(root, name);
            verify(item !== null, "no " + name);
            return item;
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

        // Name, e-mail and the pasted link: the sheet reaches the credentials.
        function reachCredentials(sheet, name) {
            const c = sheet.contentItem;
            typeInto(find(c, "reg.username.field"), name);
            mouseClick(find(c, "reg.username.next"));
            tryCompare(sheet.vm, "phase", RegistrationViewModel.EnterEmail, 20000);
            typeInto(find(c, "reg.email.field"), name + "@example.org");
            mouseClick(find(c, "reg.email.send"));
            tryCompare(sheet.vm, "phase", RegistrationViewModel.WaitingForLink, 20000);
            verify(find(c, "reg.manualToken.field").visible, "manual entry starts open");
            const token = TestMailbox.lastToken(name + "@example.org");
            verify(token !== "");
            typeInto(find(c, "reg.manualToken.field"),
                     "https://kandro.org/confirm?token=" + token);
            mouseClick(find(c, "reg.manualToken.redeem"));
            compare(sheet.vm.phase, RegistrationViewModel.Redeeming);
            verify(!find(sheet.header, "reg.close").visible, "no Close while redeeming");
            compare(sheet.closePolicy, Popup.NoAutoClose);
            tryCompare(sheet.vm, "phase", RegistrationViewModel.Credentials, 30000);
        }

        // The QR buttons under the link field: a picture with the e-mailed
        // link fills the field and confirms the account without Redeem; a
        // picture without one leaves the field and shows the failure line.
        function test_aPicturedLinkFillsTheFieldAndIsRedeemed() {
            const sheet = openSheet();
            const c = sheet.contentItem;
            typeInto(find(c, "reg.username.field"), "quinn");
            mouseClick(find(c, "reg.username.next"));
            tryCompare(sheet.vm, "phase", RegistrationViewModel.EnterEmail, 20000);
            typeInto(find(c, "reg.email.field"), "quinn@example.org");
            mouseClick(find(c, "reg.email.send"));
            tryCompare(sheet.vm, "phase", RegistrationViewModel.WaitingForLink, 20000);
            const buttons = find(c, "reg.manualToken.qr");
            verify(buttons.visible);
            const field = find(c, "reg.manualToken.field");

            buttons.reader.readPicture(TestMailbox.qrPicture("https://kandro.org/group?token=x"));
            tryVerify(() => find(buttons, "qr.notFound").visible, 10000);
            compare(field.text, "");
            compare(sheet.vm.phase, RegistrationViewModel.WaitingForLink);

            const token = TestMailbox.lastToken("quinn@example.org");
            verify(token !== "");
            const link = "https://kandro.org/confirm?token=" + token;
            buttons.reader.readPicture(TestMailbox.qrPicture(link));
            tryCompare(field, "text", link, 10000);
            verify(!find(buttons, "qr.notFound").visible);
            verify(sheet.vm.phase === RegistrationViewModel.Redeeming
                   || sheet.vm.phase === RegistrationViewModel.Credentials);
            tryCompare(sheet.vm, "phase", RegistrationViewModel.Credentials, 30000);
        }

        function test_typedNameIsFiltered() {
            const sheet = openSheet();
            const field = find(sheet.contentItem, "reg.username.field");
            typeInto(field, "Alice_01!");
            compare(field.text, "alice_01");
            compare(sheet.vm.username, "alice_01");
            const next = find(sheet.contentItem, "reg.username.next");
            verify(next.enabled);
            field.selectAll();
            keyClick(Qt.Key_Delete);
            verify(!next.enabled);
            // Return still reaches the view model, which names the problem.
            keyClick(Qt.Key_Return);
            compare(sheet.vm.inlineError, "Enter a username");
        }

        function test_signUpDoneNeedsTheToggleThenThePhrase() {
            const sheet = openSheet();
            reachCredentials(sheet, "gina");
            const c = sheet.contentItem;
            // The CSV question comes up once, shortly after; "Not Now" puts it away.
            tryCompare(sheet.csvQuestion, "opened", true, 3000);
            mouseClick(find(sheet.csvQuestion.footer, "reg.csv.notNow"));
            tryCompare(sheet.csvQuestion, "opened", false);
            compare(sheet.askingCsv, false);

            const close = find(sheet.header, "reg.close");
            const done = find(c, "reg.credentials.done");
            const ack = find(c, "reg.credentials.savedAck");
            verify(!close.visible, "no Close before the credentials are saved");
            verify(!done.enabled);
            mouseClick(ack);
            verify(done.enabled);
            verify(close.visible);
            mouseClick(ack);
            verify(!done.enabled);
            mouseClick(ack);

            // The cards, and "Copied" on one card at a time.
            const user = find(c, "reg.credentials.username");
            const password = find(c, "reg.credentials.password");
            compare(find(user, "credential.value").text, "gina");
            mouseClick(find(user, "credential.copy"));
            verify(user.copied);
            mouseClick(find(password, "credential.copy"));
            verify(!user.copied);
            verify(password.copied);
            tryCompare(password, "copied", false, 3000);

            mouseClick(done);
            const check = find(c, "reg.phraseCheck");
            tryCompare(check, "visible", true);
            const phrase = sheet.vm.credential(RegistrationViewModel.Codeword);
            const words = phrase.split(" ");
            check.typed = words.slice(1).concat(words[0]).join(" ");
            const checkButton = find(check, "phrase.check");
            verify(checkButton.enabled);
            mouseClick(checkButton);
            verify(find(check, "phrase.wrong").visible);
            mouseClick(find(check, "phrase.showAgain"));
            verify(!check.visible);
            verify(ack.checked, "the toggle stays on");
            mouseClick(done);
            check.typed = "  " + phrase.toUpperCase().split(" ").join("\t ") + "\n";
            const completed = signalSpy.createObject(host, { target: sheet.vm, signalName: "completed" });
            mouseClick(checkButton);
            compare(completed.count, 1);
            tryCompare(sheet, "opened", false);
        }

        function test_policyPagesOpenAndReopen() {
            const sheet = openSheet();
            sheet.vm.username = "hank";
            sheet.vm.submitUsername();
            tryCompare(sheet.vm, "phase", RegistrationViewModel.EnterEmail, 20000);
            for (const [button, title] of [["reg.terms", "Terms of Use"], ["reg.privacy", "Privacy Policy"],
                                           ["reg.licence", "Licence Agreement"], ["reg.terms", "Terms of Use"]]) {
                mouseClick(find(sheet.contentItem, button));
                tryVerify(() => sheet.policyPage !== "");
                tryCompare(sheet.policySheet, "opened", true);
                compare(sheet.policySheet.title, title);
                verify(find(sheet.policySheet.contentItem, "policy.text").text.indexOf(title) >= 0, title);
                mouseClick(find(sheet.policySheet.footer, "policy.close"));
                tryCompare(sheet, "policyPage", "");
            }
        }
    }

    Component {
        id: signalSpy
        SignalSpy {}
    }
}
