import QtQuick
import QtQuick.Controls
import QtTest
import Kandro.Settings
import Kandro.Testing
import Kandro.Ui

// The "Language" page through the hub, on the test entry's catalogues (de,
// fr and Base): the rows by their own names, the check mark moving with a
// tap, and the note on menus and dialogs while the choice differs from the
// start's.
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
        name: "LanguageSettingsView"
        when: windowShown

        function shoot(name) {
            if (Probe.shots !== "")
                grabImage(host).save(Probe.shots + "/" + name + ".png");
        }
        function checked(page, row) {
            return findChild(findChild(page, row), "language.check").visible;
        }

        function test_choosingMovesTheCheckAndShowsTheNote() {
            TestSettings.clear();
            const vm = createTemporaryObject(surfaceComponent, host);
            const hub = createTemporaryObject(hubComponent, host, { chatVM: vm });
            findChild(hub, "settings.language").clicked();
            tryCompare(hub, "busy", false);
            compare(hub.pageTitle, "Language");
            const page = hub.currentItem;
            const list = findChild(page, "language.list");
            verify(findChild(page, "language.de"));
            verify(findChild(page, "language.fr"));
            verify(!findChild(page, "language.Base"));
            compare(findChild(page, "language.de").text, "Deutsch");
            compare(findChild(page, "language.fr").text, "Français");
            verify(checked(page, "language.system"));
            verify(!checked(page, "language.de"));
            compare(list.footer, "");
            waitForRendering(page);
            shoot("language");

            mouseClick(findChild(page, "language.fr"));
            verify(checked(page, "language.fr"));
            verify(!checked(page, "language.system"));
            compare(TestSettings.value("AppleLanguages"), ["fr"]);
            compare(list.footer,
                    "Menus and dialogs of the system change after Kandro is closed and opened again.");
            waitForRendering(page);
            shoot("language-chosen");

            mouseClick(findChild(page, "language.system"));
            verify(checked(page, "language.system"));
            verify(!checked(page, "language.fr"));
            verify(!TestSettings.contains("AppleLanguages"));
            compare(list.footer, "");
        }
    }
}
