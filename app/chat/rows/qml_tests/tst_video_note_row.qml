import QtQuick
import QtTest
import Kandro.MessageRows
import Kandro.Notes
import Kandro.Testing

// Video notes in real message rows: the round bubble instead of the media
// bubble, playing a real note from its row to its end, the icons of its
// states, the chain's request, and the double click that enlarges it.
Item {
    id: root
    width: 480
    height: 640

    VideoNoteFocus {
        id: chatFocus
    }

    Component {
        id: rowComponent
        MessageRow {
            width: 400
            notes: RowNotes.notes
            videoFocus: chatFocus
        }
    }

    function noteMessage(fields) {
        const base = {
            "id": "1c1d2e3f-4a5b-4c6d-8e7f-8091a2b3c4d5",
            "kind": "media",
            "body": "",
            "sender": "bob-id",
            "senderName": "Bob",
            "isOutgoing": false,
            "ts": "10:42",
            "wireId": "w-round",
            "deliveryMark": "",
            "caption": "",
            "reactions": [],
            "mediaType": "video_note",
            "fileId": "vn-1",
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

    Flickable {
        id: list
        width: 400
        height: 300
        contentHeight: 2000
        clip: true
        property Item row: null
    }

    SignalSpy {
        id: downloads
        signalName: "downloadRequested"
    }
    SignalSpy {
        id: retries
        signalName: "retryRequested"
    }
    SignalSpy {
        id: ends
        signalName: "finished"
    }

    TestCase {
        name: "VideoNoteRow"
        when: windowShown

        property string notePath: ""

        function initTestCase() {
            notePath = RowNotes.makeVideoNote("vn-real", 0.8);
            verify(notePath.length > 0, "ffmpeg made the note");
        }

        function cleanup() {
            chatFocus.close();
            RowNotes.notes.chain.playRequest = "";
            downloads.clear();
            retries.clear();
            ends.clear();
        }

        function makeRow(fields, extra) {
            const props = {
                "message": root.noteMessage(fields)
            };
            for (const key in extra)
                props[key] = extra[key];
            const row = createTemporaryObject(rowComponent, root, props);
            verify(row !== null);
            return row;
        }

        function part(item, name) {
            const found = findChild(item, name);
            verify(found, "no item named " + name);
            return found;
        }

        function bubbleOf(row, fileId) {
            const bubble = part(row, "chatDetail.videoNote." + fileId);
            downloads.target = bubble;
            retries.target = bubble;
            ends.target = bubble.playback;
            return bubble;
        }

        function shot(item, name) {
            if (RowNotes.shots.length === 0)
                return;
            wait(100);
            const done = item.grabToImage(result => result.saveToFile(RowNotes.shots + "/video-note-row-" + name + ".png"));
            verify(done);
            wait(50);
        }

        function test_aReceivedNotePlaysFromItsRowToItsEnd() {
            const row = makeRow({
                "fileId": "vn-a",
                "localPath": notePath,
                "unheard": true,
                "thumb": RowNotes.picture("#3070c0")
            });
            const bubble = bubbleOf(row, "vn-a");
            verify(findChild(row, "chatDetail.media.vn-a") === null, "no generic media bubble");
            compare(bubble.width, 200);
            compare(bubble.height, 200);
            compare(part(bubble, "videoNote.icon").symbol, "play.fill");
            compare(part(bubble, "videoNote.durationText").text, "0:01");
            verify(part(bubble, "videoNote.unheard").visible);
            tryCompare(part(bubble, "videoNote.poster"), "status", Image.Ready);
            verify(part(bubble, "videoNote.poster").visible);
            verify(!part(bubble, "videoNote.posterBlur").visible, "sharp once on disk");
            shot(row, "ready");

            mouseClick(bubble);
            tryCompare(bubble.playback, "isPlaying", true, 5000);
            // Playing it told the app, which marks it heard.
            tryVerify(() => RowNotes.notes.chain.heard("vn-a"));
            verify(!part(bubble, "videoNote.icon").visible, "no icon while it plays");
            verify(!part(bubble, "videoNote.duration").visible);
            verify(part(bubble, "videoNote.surface").visible);
            verify(!part(bubble, "videoNote.poster").visible);
            tryVerify(() => bubble.playback.progress > 0.3, 5000, "the ring follows the playback");
            shot(row, "playing");

            ends.wait(10000);
            compare(bubble.playback.isPlaying, false);
            compare(bubble.playback.progress, 0);
            compare(part(bubble, "videoNote.icon").symbol, "play.fill");
            verify(!part(bubble, "videoNote.unheard").visible);
        }

        function test_videoNoteRowsFollowTheirState_data() {
            return [{
                    "tag": "not downloaded",
                    "fields": {},
                    "symbol": "arrow.down",
                    "downloads": 1,
                    "retries": 0
                }, {
                    "tag": "expired",
                    "fields": {
                        "expired": true
                    },
                    "symbol": "clock.badge.xmark",
                    "downloads": 0,
                    "retries": 0
                }, {
                    "tag": "own upload failed, file present",
                    "fields": {
                        "isOutgoing": true,
                        "sender": "me",
                        "uploadFailed": true,
                        "withFile": true
                    },
                    "symbol": "arrow.clockwise",
                    "downloads": 0,
                    "retries": 1
                }, {
                    "tag": "no length known",
                    "fields": {
                        "durationMs": undefined,
                        "unheard": true
                    },
                    "symbol": "arrow.down",
                    "downloads": 1,
                    "retries": 0,
                    "noLength": true
                }];
        }

        function test_videoNoteRowsFollowTheirState(data) {
            const fields = Object.assign({
                "fileId": "vn-state",
                "thumb": RowNotes.picture("#3070c0")
            }, data.fields);
            if (fields.withFile)
                fields.localPath = notePath;
            const bubble = bubbleOf(makeRow(fields), "vn-state");
            compare(part(bubble, "videoNote.icon").symbol, data.symbol);
            // The still picture is blurred while the note is not on disk.
            tryCompare(part(bubble, "videoNote.poster"), "status", Image.Ready);
            const blur = part(bubble, "videoNote.posterBlur");
            compare(blur.visible, fields.withFile !== true);
            compare(part(bubble, "videoNote.poster").visible, fields.withFile === true);
            compare(blur.blur, 6);
            shot(bubble, data.tag.replace(/[ ,]+/g, "-"));
            compare(part(bubble, "videoNote.duration").visible, data.noLength !== true);
            mouseClick(bubble);
            compare(downloads.count, data.downloads);
            compare(retries.count, data.retries);
            compare(bubble.playback.hasPlayer, false, "nothing plays");
        }

        function test_theChainStartsTheNoteItNames() {
            const bubble = bubbleOf(makeRow({
                "fileId": "vn-c",
                "localPath": notePath
            }), "vn-c");
            const gone = bubbleOf(makeRow({
                "fileId": "vn-gone"
            }), "vn-gone");
            RowNotes.notes.chain.playRequest = "vn-gone";
            compare(RowNotes.notes.chain.playRequest, "", "taken by the note it names");
            compare(gone.playback.hasPlayer, false, "a note not on disk does not play");
            RowNotes.notes.chain.playRequest = "vn-c";
            compare(RowNotes.notes.chain.playRequest, "");
            tryCompare(bubble.playback, "isPlaying", true, 5000);
            // Asked again while it plays, it goes on undisturbed.
            RowNotes.notes.chain.playRequest = "vn-c";
            compare(RowNotes.notes.chain.playRequest, "");
            verify(bubble.playback.isPlaying);
            bubble.playback.stop();
        }

        function test_aDoubleClickEnlargesANoteOnDisk() {
            const row = makeRow({
                "fileId": "vn-d",
                "localPath": notePath
            });
            const bubble = bubbleOf(row, "vn-d");
            mouseDoubleClickSequence(bubble);
            compare(chatFocus.focusedId, "vn-d");
            compare(chatFocus.localPath, notePath);
            compare(bubble.opacity, 0, "hidden while enlarged");
            compare(bubble.playback.hasPlayer, false, "its own playback ended");
            const other = bubbleOf(makeRow({
                "fileId": "vn-other",
                "localPath": notePath
            }), "vn-other");
            compare(other.opacity, 1);
            chatFocus.close();
            compare(bubble.opacity, 1);

            // Not on disk, or with no focus: nothing opens.
            mouseDoubleClickSequence(bubbleOf(makeRow({
                "fileId": "vn-away"
            }), "vn-away"));
            compare(chatFocus.focusedId, "");
            mouseDoubleClickSequence(bubbleOf(makeRow({
                "fileId": "vn-nofocus",
                "localPath": notePath
            }, {
                "videoFocus": null
            }), "vn-nofocus"));
            compare(chatFocus.focusedId, "");
        }

        function test_scrollingTheNoteOutOfItsListEndsIt() {
            const row = createTemporaryObject(rowComponent, list.contentItem, {
                "message": root.noteMessage({
                        "fileId": "vn-s",
                        "localPath": notePath
                    }),
                "y": 50
            });
            const bubble = bubbleOf(row, "vn-s");
            mouseClick(bubble);
            tryCompare(bubble.playback, "isPlaying", true, 5000);
            // Partly out of view it plays on.
            list.contentY = 150;
            verify(bubble.playback.isPlaying);
            list.contentY = 400;
            compare(bubble.playback.hasPlayer, false, "out of view it stops");
            verify(part(bubble, "videoNote.poster") !== null);
            list.contentY = 0;
        }

        function test_withoutNoteServicesAVideoNoteShowsTheMediaBubble() {
            const row = makeRow({
                "fileId": "vn-plain"
            }, {
                "notes": null
            });
            verify(findChild(row, "chatDetail.videoNote.vn-plain") === null);
            verify(part(row, "chatDetail.media.vn-plain").visible);
        }
    }
}
