import QtQuick
import QtQuick.Controls
import QtTest
import Kandro.Settings
import Kandro.Testing
import Kandro.Ui

// The "Contact Us" page through the hub: the mail row alone without a
// moderation account; with one, the chat row opens the same chat each time.
Item {
    id: host
    width: 420
    height: 760

    Component {
        id: surfaceComponent
        FakeChatSurface {}
    }
    Component {
        id: hubComponent
        SettingsHubView {
            anchors.fill: parent
        }
    }

    TestCase {
        name: "ContactUsView"
        when: windowShown

        function shoot(name) {
            if (Probe.shots !== "")
                grabImage(host).save(Probe.shots + "/" + name + ".png");
        }
        function openPage(vm) {
            const hub = createTemporaryObject(hubComponent, host, { chatVM: vm });
            findChild(hub, "settings.contactUs").clicked();
            tryCompare(hub, "busy", false);
            compare(hub.pageTitle, "Contact Us");
            waitForRendering(hub.currentItem);
            return hub.currentItem;
        }

        function test_mailAloneWithoutAModerationAccount() {
            const vm = createTemporaryObject(surfaceComponent, host);
            const page = openPage(vm);
            verify(!findChild(page, "contactUs.chat").visible);
            const mail = findChild(page, "contactUs.mail");
            verify(mail.visible);
            compare(mail.text, "Write to support@kandro.app");
            shoot("contact-us-no-client");
        }

        function test_chatRowOpensTheModerationChat() {
            const vm = createTemporaryObject(surfaceComponent, host, { moderator: "kandro-moderation" });
            const page = openPage(vm);
            const chat = findChild(page, "contactUs.chat");
            verify(chat.visible);
            shoot("contact-us");
            const before = Probe.shownChats.length;
            const chatsBefore = Probe.chatCount();
            mouseClick(chat);
            tryVerify(() => Probe.shownChats.length === before + 1);
            mouseClick(chat);
            tryVerify(() => Probe.shownChats.length === before + 2);
            compare(Probe.shownChats[before + 1], Probe.shownChats[before]);
            compare(Probe.chatCount(), chatsBefore + 1);
        }
    }
}
