import QtQuick
import QtQuick.Controls
import QtTest
import Kandro.Encryption
import EncryptionFixtures

// The two link screens as a user meets them without a connected client.
TestCase {
    id: testCase
    name: "LinkScreens"
    when: windowShown
    visible: true
    width: 700
    height: 900

    Component {
        id: anotherComponent
        LinkAnotherDeviceView {
            anchors.fill: parent
        }
    }
    Component {
        id: pageComponent
        DeviceLinkPage {
            anchors.fill: parent
        }
    }
    Component {
        id: barComponent
        LinkDeviceBar {
            width: testCase.width
        }
    }
    Component {
        id: buttonsComponent
        QRCodeButtons {}
    }
    Component {
        id: thisComponent
        LinkThisDeviceView {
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

    // The dialogs live in the window's overlay.
    function popup(name) {
        return child(testCase.Overlay.overlay, name);
    }

    // A picture of `item` in Fixtures.shotsFolder() (none without one).
    function shoot(item, name) {
        const folder = Fixtures.shotsFolder();
        if (folder === "")
            return;
        waitForRendering(item);
        grabImage(item).save(folder + "/" + name + ".png");
    }

    function test_aLinkCodeIsGivenOnlyAfterAYes() {
        const view = createTemporaryObject(anotherComponent, testCase);
        const field = child(view, "link.pasted");
        const link = child(view, "link.link");
        verify(!link.enabled);
        shoot(view, "link-another-device");
        field.text = "   ";
        verify(link.enabled);
        mouseClick(link);
        verify(child(view, "link.notACode").visible);

        field.text = "\n kandro-link:abc \n";
        mouseClick(link);
        verify(view.model.asking);
        verify(!view.model.accepting);
        tryVerify(() => popup("link.keep") !== null);
        compare(popup("link.keep").text, "Cancel");
        mouseClick(popup("link.keep"));
        verify(!view.model.asking);
        verify(!view.model.accepting);
        verify(!child(view, "link.accepting").visible);

        // Yes: the attempts run (no client here, so each fails) and stop
        // with the screen.
        mouseClick(link);
        tryVerify(() => popup("link.give") !== null && popup("link.give").visible);
        mouseClick(popup("link.give"));
        verify(view.model.accepting);
        verify(child(view, "link.accepting").visible);
        verify(!child(view, "link.notACode").visible);
        shoot(view, "link-another-device-accepting");
    }

    // Text alone on the clipboard holds no QR code: the failure line shows
    // at once.
    function test_aClipboardWithoutAPictureShowsTheFailureLine() {
        const buttons = createTemporaryObject(buttonsComponent, testCase);
        Fixtures.setClipboardText("kandro-link:abc");
        verify(!child(buttons, "qr.notFound").visible);
        mouseClick(child(buttons, "qr.fromClipboard"));
        verify(child(buttons, "qr.notFound").visible);
        compare(child(buttons, "qr.notFound").text, "No QR code was found there");
        shoot(buttons, "qr-read-failure");
    }

    function test_withoutAClientTheCodeSpinsAndNewKeysAsk() {
        const view = createTemporaryObject(thisComponent, testCase);
        verify(child(view, "link.progress").visible);
        verify(!child(view, "link.qr").visible);
        verify(!child(view, "link.copy").visible);
        verify(child(view, "link.reset").visible);
        mouseClick(child(view, "link.reset"));
        tryVerify(() => popup("link.password") !== null && popup("link.password").visible);
        const password = popup("link.password");
        compare(password.echoMode, TextInput.Password);
        password.text = "secret";
        mouseClick(popup("link.resetCancel"));
        tryVerify(() => !popup("link.password") || !popup("link.password").visible);
        compare(password.text, "");
    }

    function test_theDevicesPageFollowsTheState() {
        Fixtures.reportState("unknown");
        const page = createTemporaryObject(pageComponent, testCase);
        verify(child(page, "link.anotherDevice") === null);
        verify(child(page, "link.thisDevice") === null);
        Fixtures.reportState("ready");
        tryVerify(() => child(page, "link.anotherDevice") !== null);
        Fixtures.reportState("needs_link");
        tryVerify(() => child(page, "link.thisDevice") !== null);
        verify(child(page, "link.anotherDevice") === null);
        // The new device's screen closes on "ready", and the page with it.
        closeSpy.target = page;
        Fixtures.reportState("ready");
        compare(closeSpy.count, 1);
    }

    // The chat's bar opens this device's link screen in a sheet that closes
    // with Close, with Escape, and by itself once the state turns "ready".
    function test_theLinkBarOpensTheLinkScreenUntilTheDeviceIsReady() {
        Fixtures.reportState("needs_link");
        const bar = createTemporaryObject(barComponent, testCase);
        const button = child(bar, "chatDetail.linkDevice");
        compare(button.text, "Link this device to send");
        verify(button.width >= testCase.width - 24);
        verify(!bar.showing);
        verify(!bar.sheet.visible);

        mouseClick(button);
        verify(bar.showing);
        tryCompare(bar.sheet, "opened", true);
        tryVerify(() => child(bar.sheet.contentItem, "link.thisDevice") !== null);
        mouseClick(popup("chatDetail.linkClose"));
        verify(!bar.showing);
        tryCompare(bar.sheet, "visible", false);

        mouseClick(button);
        tryCompare(bar.sheet, "opened", true);
        keyClick(Qt.Key_Escape);
        tryCompare(bar.sheet, "visible", false);
        verify(!bar.showing);

        // Another device hands over the keys while the sheet is shown.
        mouseClick(button);
        tryCompare(bar.sheet, "opened", true);
        tryVerify(() => child(bar.sheet.contentItem, "link.thisDevice") !== null);
        Fixtures.reportState("ready");
        verify(!bar.showing);
        tryCompare(bar.sheet, "visible", false);
        // The screen is made again for the next opening.
        tryVerify(() => child(bar.sheet.contentItem, "link.thisDevice") === null);
    }

    SignalSpy {
        id: closeSpy
        signalName: "closeRequested"
    }
}
