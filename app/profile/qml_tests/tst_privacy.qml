import QtQuick
import QtTest
import Kandro.Profile
import Kandro.Testing

Item {
    id: root
    width: 520
    height: 700

    Component {
        id: pageComponent
        PrivacySettingsView {
            width: root.width
            height: root.height
        }
    }

    TestCase {
        name: "PrivacySettingsView"
        when: windowShown

        function test_withoutABlockListOnlyReceiptsAndBackup() {
            const page = createTemporaryObject(pageComponent, root);
            const receipts = findChild(page, "privacy.readReceipts");
            verify(receipts.checked);
            verify(!findChild(page, "privacy.activitySection").visible);
            verify(!findChild(page, "privacy.blockedSection").visible);
            // Once shown, the row is read by its title.
            compare(findChild(page, "privacy.blocked").Accessible.name, "Blocked");
            // Signed out: the activity switch stays where the choice is.
            page.model.showActivity = false;
            verify(page.model.showActivity);
            receipts.toggle();
            receipts.toggled();
            verify(!page.model.readReceipts);
            receipts.toggle();
            receipts.toggled();
            verify(page.model.readReceipts);
            if (Probe.shots !== "")
                grabImage(page).save(Probe.shots + "/privacy.png");
        }
    }
}
