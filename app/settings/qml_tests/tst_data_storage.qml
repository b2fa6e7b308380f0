import QtQuick
import QtQuick.Controls
import QtTest
import Kandro.Settings
import Kandro.Testing
import Kandro.Ui

// The "Data and Storage" page through the hub: sizes per kind once
// measured, a clear that asks first and can be cancelled, the keep-media
// choice, and the log's erase.
Item {
    id: host
    width: 420
    height: 860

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
        name: "DataStorageSettingsView"
        when: windowShown

        function shoot(name) {
            if (Probe.shots !== "")
                grabImage(host).save(Probe.shots + "/" + name + ".png");
        }
        function openPage() {
            const vm = createTemporaryObject(surfaceComponent, host);
            const hub = createTemporaryObject(hubComponent, host, { chatVM: vm });
            findChild(hub, "settings.dataStorage").clicked();
            tryCompare(hub, "busy", false);
            compare(hub.pageTitle, "Data and Storage");
            const page = hub.currentItem;
            compare(page.objectName, "settings.dataStoragePage");
            tryCompare(page.model, "measurements", 1);
            waitForRendering(page);
            return page;
        }
        function sizeOf(row) {
            return findChild(row, "dataStorage.size").text;
        }

        function init() {
            host.height = 860;
            TestSettings.clear();
            Probe.clearFiles();
        }

        // Visible items named `name` under `item`, in tree order.
        function allNamed(item, name, out) {
            if (item.objectName === name && item.visible)
                out.push(item);
            for (let i = 0; i < item.children.length; ++i)
                allNamed(item.children[i], name, out);
            return out;
        }

        // In a window too short for the page, scrolling to the end brings the
        // last line of the last footer into view, with the page's inset below.
        function test_theWholePageCanBeScrolledIntoView() {
            host.height = 420;
            const page = openPage();
            const scroll = findChild(page, "settings.scroll");
            const flick = scroll.contentItem;
            verify(flick.contentHeight > scroll.height, "the page fits: nothing to check");
            flick.contentY = flick.contentHeight - flick.height;
            waitForRendering(page);
            const footers = allNamed(page, "settings.section.footer", []);
            const last = footers[footers.length - 1];
            const bottom = last.mapToItem(scroll, 0, last.height).y;
            verify(bottom <= scroll.height, "the last footer ends " + (bottom - scroll.height) + " below the view");
        }

        function test_emptyFoldersLeaveEveryClearDisabled() {
            const page = openPage();
            for (const kind of ["photo", "video", "voice", "video_note", "files", "all"]) {
                const row = findChild(page, "dataStorage.clear." + kind);
                verify(!row.enabled, kind);
                compare(sizeOf(row), "0 bytes");
            }
            shoot("data-storage-empty");
        }

        function test_clearAsksAndCancelKeepsEverything() {
            Probe.writeFile("photo", "p.jpg", 1500);
            Probe.writeFile("gif", "g.gif", 500);
            Probe.writeFile("downloads", "doc.pdf", 2000);
            Probe.writeLogLine("connected");
            const page = openPage();
            const photos = findChild(page, "dataStorage.clear.photo");
            verify(photos.enabled);
            compare(sizeOf(photos), "1.5 kB");
            verify(!findChild(page, "dataStorage.clear.video").enabled);
            // The GIF has no row but counts in the total.
            compare(sizeOf(findChild(page, "dataStorage.clear.all")), "2 kB");
            compare(sizeOf(findChild(page, "dataStorage.clear.files")), "2 kB");
            verify(findChild(page, "dataStorage.logErase").enabled);
            shoot("data-storage");

            mouseClick(photos);
            const dialog = page.confirmDialog;
            tryCompare(dialog, "opened", true);
            compare(dialog.title, "Clear photos from this computer?");
            shoot("data-storage-confirm");
            mouseClick(findChild(dialog, "dataStorage.confirm.cancel"));
            tryCompare(dialog, "visible", false);
            compare(page.model.clearing, "");
            verify(Probe.fileExists("photo", "p.jpg"));
            compare(page.model.measurements, 1);

            mouseClick(findChild(page, "dataStorage.clear.all"));
            tryCompare(dialog, "opened", true);
            compare(dialog.title, "Clear all media from this computer?");
            mouseClick(findChild(dialog, "dataStorage.confirm.clear"));
            tryCompare(page.model, "measurements", 2);
            tryCompare(dialog, "visible", false);
            verify(!Probe.fileExists("photo", "p.jpg"));
            verify(!Probe.fileExists("gif", "g.gif"));
            verify(Probe.fileExists("downloads", "doc.pdf"));
            verify(!findChild(page, "dataStorage.clear.all").enabled);
            verify(findChild(page, "dataStorage.clear.files").enabled);

            mouseClick(findChild(page, "dataStorage.logErase"));
            compare(page.model.logBytes, 0);
            verify(!findChild(page, "dataStorage.logErase").enabled);
            verify(findChild(page, "dataStorage.logEnabled").checked);
        }

        function test_keepMediaIsStoredAtOnce() {
            const page = openPage();
            const picker = findChild(page, "dataStorage.keepMedia");
            compare(picker.displayText, "3 Months");
            compare(picker.count, 4);
            picker.activated(0);
            compare(Number(TestSettings.value("mediaKeepDays")), 7);
            compare(picker.displayText, "1 Week");
            tryCompare(page.model, "measurements", 2);
            picker.activated(3);
            compare(Number(TestSettings.value("mediaKeepDays")), 0);
            compare(picker.displayText, "Forever");
        }

        function test_videosOnCellularIsStoredAtOnce() {
            const page = openPage();
            const toggle = findChild(page, "dataStorage.videosOnCellular");
            verify(toggle);
            compare(toggle.text, "Auto-download Videos on Metered Connections");
            verify(!toggle.checked);
            mouseClick(toggle);
            verify(toggle.checked);
            compare(String(TestSettings.value("mediaAutoDownloadVideosOnCellular")), "true");
            mouseClick(toggle);
            compare(String(TestSettings.value("mediaAutoDownloadVideosOnCellular")), "false");
        }
    }
}
