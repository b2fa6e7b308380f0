import QtQuick
import QtQuick.Controls
import QtTest
import Kandro.Settings
import Kandro.Testing
import Kandro.Ui

// The Sounds page and an event's page through the hub: the rows show the
// stored sounds, a chosen sound shows on its event's row at once, and one
// event's vibration off makes the master switch read off with "Partial".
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
        name: "SoundSettingsView"
        when: windowShown

        function shoot(name) {
            if (Probe.shots !== "")
                grabImage(host).save(Probe.shots + "/" + name + ".png");
        }

        function test_eventPageWritesThroughToTheSoundsPage() {
            TestSettings.clear();
            const vm = createTemporaryObject(surfaceComponent, host);
            const hub = createTemporaryObject(hubComponent, host, { chatVM: vm });
            findChild(hub, "settings.sounds").clicked();
            tryCompare(hub, "busy", false);
            compare(hub.pageTitle, "Sounds");
            const sounds = hub.currentItem;
            const vibration = findChild(sounds, "sounds.vibration");
            verify(vibration.checked);
            verify(!findChild(sounds, "sounds.vibrationPartial").visible);
            compare(findChild(findChild(sounds, "sounds.event.1"), "sounds.event.choice").text,
                    "Kandro Sent");
            // The slider and the event rows carry the names a screen reader reads.
            compare(findChild(sounds, "sounds.volume").Accessible.name, "Volume");
            compare(findChild(sounds, "sounds.event.0").Accessible.name, "New Message");
            compare(findChild(sounds, "sounds.event.1").Accessible.name, "Message Sent");
            waitForRendering(sounds);
            shoot("sounds");

            findChild(sounds, "sounds.event.1").clicked();
            tryCompare(hub, "busy", false);
            compare(hub.pageTitle, "Message Sent");
            const page = hub.currentItem;
            mouseClick(findChild(page, "eventSound.choice.3"));
            compare(TestSettings.value("kandro_sound_choice_messageSent"), "pop");
            compare(Probe.played[Probe.played.length - 1], "pop");
            verify(findChild(findChild(page, "eventSound.choice.3"), "eventSound.check").visible);
            verify(!findChild(findChild(page, "eventSound.choice.1"), "eventSound.check").visible);
            const vibrate = findChild(page, "eventSound.vibrate");
            verify(vibrate.checked);
            mouseClick(vibrate);
            compare(TestSettings.value("kandro_vibration_enabled_messageSent"), false);
            verify(!vibrate.checked);
            waitForRendering(page);
            shoot("sounds-event");

            hub.pop(StackView.Immediate);
            compare(hub.currentItem, sounds);
            compare(findChild(findChild(sounds, "sounds.event.1"), "sounds.event.choice").text, "Pop");
            verify(!vibration.checked);
            verify(findChild(sounds, "sounds.vibrationPartial").visible);
        }
    }
}
