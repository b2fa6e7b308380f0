import QtQuick
import QtTest
import Kandro.MessageRows
import Kandro.Notes
import Kandro.Testing

// Voice messages in real message rows: the row shows the voice bubble over
// the app's one player and chain, plays the note from its row, takes the
// unheard mark off, and shows the plain media bubble where there are no note
// services.
Item {
    id: root
    width: 480
    height: 640

    Component {
        id: rowComponent
        MessageRow {
            width: 400
            notes: RowNotes.notes
        }
    }

    function voiceMessage(fields) {
        const base = {
            "id": "0c1d2e3f-4a5b-4c6d-8e7f-8091a2b3c4d5",
            "kind": "media",
            "body": "",
            "sender": "bob-id",
            "senderName": "Bob",
            "isOutgoing": false,
            "ts": "10:42",
            "wireId": "w-voice",
            "deliveryMark": "",
            "caption": "",
            "reactions": [],
            "mediaType": "voice",
            "fileId": "v-1",
            "durationMs": 1500,
            "thumb": "",
            "localPath": "",
            "expired": false,
            "uploadFailed": false,
            "unheard": false
        };
        for (const key in fields)
            base[key] = fields[key];
        return base;
    }

    TestCase {
        name: "VoiceRow"
        when: windowShown

        function cleanup() {
            RowNotes.stop();
        }

        function makeRow(fields, extra) {
            const props = {
                "message": root.voiceMessage(fields)
            };
            for (const key in extra)
                props[key] = extra[key];
            const row = createTemporaryObject(rowComponent, root, props);
            verify(row !== null);
            return row;
        }

        function part(row, name) {
            const item = findChild(row, name);
            verify(item, "no item named " + name);
            return item;
        }

        function shot(item, name) {
            if (RowNotes.shots.length === 0)
                return;
            wait(50);
            const done = item.grabToImage(result => result.saveToFile(RowNotes.shots + "/voice-row-" + name + ".png"));
            verify(done);
            wait(50);
        }

        function test_aReceivedNotePlaysFromItsRowAndLosesItsUnheardMark() {
            const path = RowNotes.makeNote("row-a", 1.5);
            const row = makeRow({
                "fileId": "row-a",
                "localPath": path,
                "unheard": true,
                "thumb": RowNotes.levels(64)
            });
            const bubble = part(row, "chatDetail.voice.row-a");
            verify(bubble.visible);
            verify(findChild(row, "chatDetail.media.row-a") === null, "no generic media bubble");
            compare(part(bubble, "voice.play").symbol, "play.fill");
            compare(part(bubble, "voice.time").text, "0:01");
            verify(part(bubble, "voice.unheard").visible);
            verify(!part(bubble, "voice.rate").visible);
            // The row's levels (0 rising to 255) reach the bars: from the
            // floor of 0.12 of the strip to its full 26 points.
            const bars = part(bubble, "voice.waveform").children[0].children;
            let lowest = 100, highest = 0;
            for (let i = 0; i < bars.length; ++i) {
                if (bars[i].height <= 0)
                    continue;
                lowest = Math.min(lowest, bars[i].height);
                highest = Math.max(highest, bars[i].height);
            }
            fuzzyCompare(lowest, 3.12, 0.01);
            fuzzyCompare(highest, 26, 0.01);
            shot(row, "ready");

            mouseClick(part(bubble, "voice.play"));
            const player = RowNotes.notes.player;
            tryCompare(player, "isPlaying", true, 5000);
            compare(player.fileId, "row-a");
            tryCompare(part(bubble, "voice.play"), "symbol", "pause.fill");
            // Playing it told the app, which marks it heard at once.
            tryCompare(part(bubble, "voice.unheard"), "visible", false);
            verify(RowNotes.notes.chain.heard("row-a"));
            verify(part(bubble, "voice.rate").visible);
            RowNotes.play(36000);
            tryCompare(player, "position", 0.75, 2000, "the time counts up as the speaker plays");
            compare(part(bubble, "voice.time").text, "0:00");
            shot(row, "playing");

            mouseClick(part(bubble, "voice.play"));
            compare(player.isPlaying, false);
            compare(part(bubble, "voice.play").symbol, "play.fill");
        }

        function test_voiceRowsFollowTheirState_data() {
            return [{
                    "tag": "not downloaded",
                    "fields": {
                        "fileId": "row-n"
                    },
                    "symbol": "arrow.down"
                }, {
                    "tag": "expired",
                    "fields": {
                        "fileId": "row-e",
                        "expired": true
                    },
                    "symbol": "clock.badge.xmark"
                }, {
                    "tag": "own upload failed",
                    "fields": {
                        "fileId": "row-u",
                        "isOutgoing": true,
                        "sender": "me",
                        "uploadFailed": true
                    },
                    "symbol": "arrow.clockwise"
                }];
        }

        function test_voiceRowsFollowTheirState(data) {
            const row = makeRow(data.fields);
            const bubble = part(row, "chatDetail.voice." + data.fields.fileId);
            compare(part(bubble, "voice.play").symbol, data.symbol);
            mouseClick(part(bubble, "voice.play"));
            compare(RowNotes.notes.player.fileId, "", "nothing plays");
        }

        function test_withoutNoteServicesAVoiceNoteShowsTheMediaBubble() {
            const row = makeRow({
                "fileId": "row-plain"
            }, {
                "notes": null
            });
            verify(findChild(row, "chatDetail.voice.row-plain") === null);
            verify(part(row, "chatDetail.media.row-plain").visible);
        }

        function test_otherMediaKeepTheirBubble() {
            const row = makeRow({
                "fileId": "row-photo",
                "mediaType": "photo"
            });
            verify(findChild(row, "chatDetail.voice.row-photo") === null);
            verify(part(row, "chatDetail.media.row-photo").visible);
        }
    }
}
