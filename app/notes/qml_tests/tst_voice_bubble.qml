import QtQuick
import QtTest
import Kandro.Notes
import Kandro.Testing

Item {
    id: host
    width: 300
    height: 80

    Component {
        id: bubbleComponent
        VoiceBubble {
            player: TestNotes.player
            chain: TestNotes.chain
        }
    }

    SignalSpy {
        id: downloads
        signalName: "downloadRequested"
    }
    SignalSpy {
        id: retries
        signalName: "retryRequested"
    }

    TestCase {
        name: "VoiceBubble"
        when: windowShown

        function init() {
            TestNotes.reset();
            downloads.clear();
            retries.clear();
        }

        function make(props) {
            const bubble = createTemporaryObject(bubbleComponent, host, props);
            verify(bubble);
            downloads.target = bubble;
            retries.target = bubble;
            return bubble;
        }

        function part(bubble, name) {
            const item = findChild(bubble, name);
            verify(item, "no item named " + name);
            return item;
        }

        function shot(item, name) {
            if (TestNotes.shots.length === 0)
                return;
            wait(50);
            const done = item.grabToImage(result => result.saveToFile(
                TestNotes.shots + "/voice-bubble-" + name + ".png"));
            verify(done);
            wait(50);
        }

        function test_states_data() {
            return [
                { tag: "not downloaded", props: { fileId: "n", localPath: "/nowhere/n.ogg" },
                  symbol: "arrow.down", downloads: 1, retries: 0 },
                { tag: "expired", props: { fileId: "e", localPath: "", expired: true },
                  symbol: "clock.badge.xmark", downloads: 0, retries: 0 },
                { tag: "upload failed", props: { fileId: "u", uploadFailed: true },
                  symbol: "arrow.clockwise", downloads: 0, retries: 1 },
                { tag: "downloading", props: { fileId: "d", downloadProgress: 0 },
                  symbol: "arrow.down", downloads: 0, retries: 0, ring: true },
            ];
        }

        function test_states(data) {
            const bubble = make(data.props);
            const button = part(bubble, "voice.play");
            compare(button.symbol, data.symbol);
            compare(part(bubble, "voice.downloadRing").visible, data.ring === true);
            compare(part(bubble, "voice.time").text, "0:00");
            shot(bubble, data.tag.replace(" ", "-"));
            mouseClick(button);
            compare(downloads.count, data.downloads);
            compare(retries.count, data.retries);
            compare(TestNotes.player.fileId, "");
        }

        function test_bars_follow_the_waveform() {
            const flat = make({ fileId: "f", thumb: TestNotes.bytes(63, 200) });
            const zero = make({ fileId: "z", thumb: TestNotes.bytes(64, 0) });
            const bar = (bubble, i) => part(bubble, "voice.waveform").children[0].children[i];
            fuzzyCompare(bar(flat, 0).height, 26 * 0.15, 0.01);
            fuzzyCompare(bar(zero, 10).height, 26 * 0.12, 0.01);
        }

        function test_a_received_note_plays_and_loses_its_mark() {
            const path = TestNotes.makeNote("heard", 1.0);
            const played = TestNotes.mediaPlayed;
            const bubble = make({ fileId: "heard", localPath: path, durationMs: 1000, unheard: true,
                                  thumb: TestNotes.bytes(64, 128) });
            const button = part(bubble, "voice.play");
            compare(button.symbol, "play.fill");
            verify(part(bubble, "voice.unheard").visible);
            verify(!part(bubble, "voice.rate").visible);
            compare(part(bubble, "voice.time").text, "0:01");
            shot(bubble, "ready");
            mouseClick(button);
            tryCompare(TestNotes.player, "isPlaying", true, 5000);
            compare(button.symbol, "pause.fill");
            compare(TestNotes.mediaPlayed, played + 1);
            verify(!part(bubble, "voice.unheard").visible);
            const rate = part(bubble, "voice.rate");
            verify(rate.visible);
            compare(rate.children[0].text, "1\u00d7");
            mouseClick(rate);
            compare(rate.children[0].text, "1.5\u00d7");
            mouseClick(rate);
            mouseClick(rate);
            compare(rate.children[0].text, "1\u00d7");
            TestNotes.play(24000);
            tryVerify(() => TestNotes.player.position >= 0.5, 2000);
            shot(bubble, "playing");
            // Pausing keeps the time where it was.
            mouseClick(button);
            compare(button.symbol, "play.fill");
            compare(part(bubble, "voice.time").text, "0:00");
            verify(TestNotes.player.progress("heard") >= 0.5);
        }

        function test_an_outgoing_note_is_not_announced() {
            const path = TestNotes.makeNote("mine", 0.5);
            const played = TestNotes.mediaPlayed;
            const bubble = make({ fileId: "mine", localPath: path, outgoing: true });
            mouseClick(part(bubble, "voice.play"));
            tryCompare(TestNotes.player, "isPlaying", true, 5000);
            compare(TestNotes.mediaPlayed, played);
            // The waveform seeks the current note.
            const waveform = part(bubble, "voice.waveform");
            mouseClick(waveform, waveform.width * 0.75, waveform.height / 2);
            TestNotes.play(480);
            tryVerify(() => TestNotes.player.position >= 0.37, 2000);
        }
    }
}
