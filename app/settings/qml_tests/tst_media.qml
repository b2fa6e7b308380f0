import QtQuick
import QtQuick.Controls
import QtTest
import Kandro.Settings
import Kandro.Testing
import Kandro.Ui

// The "Microphone and Camera" page through the hub, on the fixed device list
// of the test entry (a 44.1 kHz headset, two cameras): the rows, the rate
// note and the camera picker writing its choice.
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
        name: "MacMediaSettingsView"
        when: windowShown

        function shoot(name) {
            if (Probe.shots !== "")
                grabImage(host).save(Probe.shots + "/" + name + ".png");
        }
        function openPage() {
            const vm = createTemporaryObject(surfaceComponent, host);
            const hub = createTemporaryObject(hubComponent, host, { chatVM: vm });
            findChild(hub, "settings.media").clicked();
            tryCompare(hub, "busy", false);
            compare(hub.pageTitle, "Microphone and Camera");
            waitForRendering(hub.currentItem);
            return hub.currentItem;
        }
        function value(page, row) {
            return findChild(findChild(page, row), "media.value").text;
        }

        function init() {
            TestSettings.clear();
        }

        function test_rowsAndTheRateNote() {
            const page = openPage();
            compare(findChild(findChild(page, "media.microphone.access"), "media.access.state").text,
                    "Allowed");
            compare(findChild(findChild(page, "media.camera.access"), "media.access.state").text,
                    "Allowed");
            compare(value(page, "media.microphone.device"), "USB Headset Microphone");
            compare(value(page, "media.microphone.rate"), "48 kHz");
            compare(findChild(page, "media.microphoneSection").footer,
                    "This microphone runs at 44.1 kHz; calls convert it to 48 kHz.");
            shoot("media");
        }

        function test_pickerWritesTheChosenCamera() {
            const page = openPage();
            const picker = findChild(page, "media.camera");
            compare(picker.count, 3);
            compare(picker.displayText, "System default");
            picker.popup.open();
            tryCompare(picker.popup, "opened", true);
            waitForRendering(page);
            shoot("media-picker");
            const list = picker.popup.contentItem;
            tryVerify(() => list.itemAtIndex(2) !== null);
            mouseClick(list.itemAtIndex(2));
            tryCompare(picker.popup, "visible", false);
            compare(TestSettings.value("mac.cameraId"), "cam-usb");
            compare(picker.currentIndex, 2);
            compare(picker.displayText, "USB Camera");

            // After the user's pick the picker still follows the page's
            // reads.
            page.model.refresh();
            compare(picker.currentIndex, 2);
        }

        function test_anUnpluggedChoiceShowsTheDefault() {
            TestSettings.setValue("mac.cameraId", "cam-gone");
            const page = openPage();
            const picker = findChild(page, "media.camera");
            compare(picker.currentIndex, -1);
            compare(picker.displayText, "System default");
            compare(TestSettings.value("mac.cameraId"), "cam-gone");
        }
    }
}
