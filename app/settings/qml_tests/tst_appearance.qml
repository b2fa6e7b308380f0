import QtQuick
import QtQuick.Controls
import QtTest
import Kandro.Settings
import Kandro.Testing
import Kandro.Ui

// The appearance page: the check mark follows the stored "appTheme" (text
// other than the three choices reads as System), a row stores its choice and
// switches the palette, and the wallpaper entry opens the app-wide picker.
Item {
    id: host
    width: 420
    height: 520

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
        name: "AppearanceView"
        when: windowShown

        function openAppearance() {
            const vm = createTemporaryObject(surfaceComponent, host);
            const hub = createTemporaryObject(hubComponent, host, { chatVM: vm });
            findChild(hub, "settings.appearance").clicked();
            tryCompare(hub, "depth", 2);
            tryCompare(hub, "busy", false);
            return hub;
        }
        function checked(page) {
            const names = [];
            for (const raw of ["system", "light", "dark"]) {
                const r = findChild(page, "appearance." + raw);
                if (findChild(r, "appearance.check").visible)
                    names.push(raw);
            }
            return names.join(",");
        }

        function cleanup() {
            TestSettings.clear();
            AppPalette.applyAppTheme();
        }

        function test_checkFollowsStoredTheme_data() {
            return [
                { tag: "absent", stored: undefined, checked: "system" },
                { tag: "light", stored: "light", checked: "light" },
                { tag: "dark", stored: "dark", checked: "dark" },
                { tag: "capitalised", stored: "Dark", checked: "system" },
                { tag: "padded", stored: " light", checked: "system" }
            ];
        }
        function test_checkFollowsStoredTheme(data) {
            TestSettings.clear();
            if (data.stored !== undefined)
                TestSettings.setValue("appTheme", data.stored);
            AppPalette.setSystemDark(false);
            AppPalette.applyAppTheme();
            const hub = openAppearance();
            compare(checked(hub.currentItem), data.checked);
            // A screen reader hears each choice by name and which one is chosen.
            for (const [raw, title] of [["system", "System"], ["light", "Light"], ["dark", "Dark"]]) {
                const r = findChild(hub.currentItem, "appearance." + raw);
                compare(r.Accessible.name, title);
                compare(r.checked, raw === data.checked, raw);
            }
            compare(findChild(hub.currentItem, "appearance.wallpaper").Accessible.name, "Chat Wallpaper");
            compare(AppPalette.theme, data.checked);
            compare(AppPalette.dark, data.checked === "dark");
        }

        function test_choosingStoresAndSwitches() {
            TestSettings.setValue("appTheme", "Dark");
            AppPalette.setSystemDark(true);
            AppPalette.applyAppTheme();
            const hub = openAppearance();
            const page = hub.currentItem;
            verify(AppPalette.dark);

            mouseClick(findChild(page, "appearance.light"));
            compare(TestSettings.value("appTheme"), "light");
            compare(checked(page), "light");
            verify(!AppPalette.dark);
            waitForRendering(page);
            if (Probe.shots !== "")
                grabImage(host).save(Probe.shots + "/appearance-light.png");

            mouseClick(findChild(page, "appearance.dark"));
            compare(TestSettings.value("appTheme"), "dark");
            verify(AppPalette.dark);
            waitForRendering(page);
            if (Probe.shots !== "")
                grabImage(host).save(Probe.shots + "/appearance-dark.png");

            // System follows the system's setting again, and its changes.
            mouseClick(findChild(page, "appearance.system"));
            compare(TestSettings.value("appTheme"), "system");
            verify(AppPalette.dark);
            AppPalette.setSystemDark(false);
            verify(!AppPalette.dark);
            // The checked row stores its value again.
            TestSettings.setValue("appTheme", "System");
            mouseClick(findChild(page, "appearance.system"));
            compare(TestSettings.value("appTheme"), "system");
        }

        function test_wallpaperOpensTheAppWidePicker() {
            const hub = openAppearance();
            findChild(hub.currentItem, "appearance.wallpaper").clicked();
            tryCompare(hub, "depth", 3);
            compare(hub.currentItem.objectName, "wallpaper.picker");
            compare(hub.currentItem.chat, "");
            compare(hub.pageTitle, "Chat Wallpaper");
        }
    }
}
