import QtQuick
import QtQuick.Controls
import QtTest
import Kandro.Encryption

// The window's encryption prompts present the protect-your-chats sheet
// while their model offers it, and every way of closing the sheet puts the
// offer away.
TestCase {
    id: testCase
    name: "EncryptionPrompts"
    when: windowShown
    visible: true
    width: 700
    height: 900

    Component {
        id: promptsComponent
        EncryptionPrompts {
            anchors.fill: parent
        }
    }

    function child(item, name) {
        if (!item)
            return null;
        if (item.objectName === name)
            return item;
        const kids = [];
        if (item.children)
            for (let i = 0; i < item.children.length; ++i)
                kids.push(item.children[i]);
        if (item.contentItem && item.contentItem !== item)
            kids.push(item.contentItem);
        for (const kid of kids) {
            const found = child(kid, name);
            if (found)
                return found;
        }
        return null;
    }

    function test_theOfferOpensTheSheetAndClosingPutsItAway() {
        const prompts = createTemporaryObject(promptsComponent, testCase);
        const sheet = prompts.protectSheet;
        verify(!prompts.model.protecting);
        verify(!sheet.opened);

        prompts.model.protecting = true;
        tryCompare(sheet, "opened", true);
        const later = child(sheet.contentItem, "protect.later");
        verify(later !== null);
        mouseClick(later);
        tryCompare(sheet, "opened", false);
        compare(prompts.model.protecting, false);

        // "Create" shows the new phrase screen in the same sheet; closed in
        // another way, the next offer starts with the invitation.
        prompts.model.protecting = true;
        tryCompare(sheet, "opened", true);
        mouseClick(child(sheet.contentItem, "protect.create"));
        verify(sheet.creating);
        verify(child(sheet.contentItem, "phrase.create") !== null);
        sheet.close();
        tryCompare(sheet, "opened", false);
        compare(prompts.model.protecting, false);
        prompts.model.protecting = true;
        tryCompare(sheet, "opened", true);
        verify(!sheet.creating);
        prompts.model.protecting = false;
        tryCompare(sheet, "opened", false);
    }

    // A call ringing in the window holds the offer back: the sheet closes
    // and comes back once the call is answered or gone.
    function test_aRingingCallHoldsTheOfferBack() {
        const prompts = createTemporaryObject(promptsComponent, testCase);
        const sheet = prompts.protectSheet;
        prompts.model.protecting = true;
        tryCompare(sheet, "opened", true);
        prompts.held = true;
        tryCompare(sheet, "visible", false);
        verify(prompts.model.protecting);
        prompts.held = false;
        tryCompare(sheet, "opened", true);
        mouseClick(child(sheet.contentItem, "protect.later"));
        tryCompare(sheet, "opened", false);
        compare(prompts.model.protecting, false);
        // Nothing offered: a call neither opens nor keeps anything.
        prompts.held = true;
        prompts.held = false;
        verify(!sheet.visible);
    }
}
