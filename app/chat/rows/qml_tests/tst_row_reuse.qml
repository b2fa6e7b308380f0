import QtQuick
import QtQuick.Controls
import QtTest
import Kandro.MessageRows
import Kandro.MediaView
import Kandro.Notes
import Kandro.Testing

// A list that reuses its message rows: a row scrolled out is put aside and
// taken back for a later message, and then shows only that message, whatever
// the reader did with the first one (an open menu or dialog, an uncovered
// spoiler, a selection, a link waiting, marked answers, an enlarged note, a
// picture that could not be made).
Item {
    id: root
    width: 480
    height: 640

    readonly property string gifFile: Qt.resolvedUrl("twoframes.gif").toString().replace("file://", "")

    VideoNoteFocus {
        id: chatFocus
    }

    Component {
        id: listComponent
        ListView {
            id: list
            // The messages shown, oldest first.
            property var shown: []
            width: 420
            height: 260
            clip: true
            spacing: 8
            cacheBuffer: 0
            reuseItems: true
            // No current row: the list would keep that one made.
            currentIndex: -1
            model: shown.length
            delegate: MessageRow {
                required property int index
                readonly property var shownMessage: list.shown[index] || ({})
                width: 400
                message: shownMessage
                forwardBatch: shownMessage.batch || null
                batchActions: ({
                        "forward": () => {}
                    })
                menuActions: ({
                        "vote": action => {},
                        "delete": () => {}
                    })
                resendAction: () => {}
                deleteAction: () => {}
                moderationAccount: "mod"
                notes: RowNotes.notes
                videoFocus: chatFocus
                chat: "peer-1"
            }
        }
    }

    TestCase {
        name: "RowReuse"
        when: windowShown

        property string notePath: ""
        property string brokenPath: ""

        function initTestCase() {
            notePath = RowNotes.makeVideoNote("vn-reuse", 0.5);
            verify(notePath.length > 0, "ffmpeg made the note");
            // A file that is no picture: its poster cannot be made.
            brokenPath = RowNotes.makeNote("not-a-picture", 0.2);
        }

        function cleanup() {
            chatFocus.close();
        }

        function message(i, fields) {
            const base = {
                "id": "00000000-0000-4000-8000-" + String(1000000000 + i),
                "kind": "text",
                "body": "message " + i,
                "sender": "bob-id",
                "senderName": "Bob",
                "isOutgoing": false,
                "ts": "10:42",
                "wireId": "w-" + i,
                "deliveryMark": "",
                "reactions": [],
                "entities": []
            };
            for (const key in fields)
                base[key] = fields[key];
            return base;
        }

        function part(item, name) {
            const found = findChild(item, name);
            verify(found !== null, "no item named " + name);
            return found;
        }

        // Scrolls on, a little at a time, until `row` has been put aside
        // (while aside it is hidden) and taken back for a later message; that
        // message's index.
        function reuse(list, row) {
            let aside = false;
            for (let step = 0; step < 400; ++step) {
                list.contentY += 30;
                wait(0);
                let at = -1;
                for (let i = 0; i < list.count && at < 0; ++i) {
                    if (list.itemAtIndex(i) === row)
                        at = i;
                }
                if (at < 0 && !aside) {
                    aside = true;
                    verify(!row.visible, "a row put aside is hidden");
                }
                if (at > 0) {
                    verify(aside, "the row was put aside first");
                    verify(row.visible, "a row taken back shows");
                    return at;
                }
            }
            fail("the row was never taken back for another message");
        }

        function spoilerPhoto(id) {
            return {
                "fileId": id,
                "type": "photo",
                "spoiler": true,
                "mediaWidth": 200,
                "mediaHeight": 150
            };
        }

        function test_aReusedRowShowsOnlyItsMessage_data() {
            return [{
                    "tag": "an open menu",
                    "fields": i => ({}),
                    "act": row => {
                        mouseClick(part(row, "message.bubble"), 5, 5, Qt.RightButton);
                        tryCompare(part(row, "message.menu"), "opened", true);
                    },
                    "clean": row => tryVerify(() => findChild(row, "message.menu") === null, 5000, "the menu is gone")
                }, {
                    "tag": "the not-sent dialog",
                    "fields": i => ({
                            "isOutgoing": true,
                            "sender": "me",
                            "deliveryMark": "notSent",
                            "sendFailure": "peer_gone"
                        }),
                    "act": row => {
                        mouseClick(part(row, "deliveryMark.notSent"));
                        tryCompare(part(row, "message.notSentDialog"), "opened", true);
                    },
                    "clean": row => tryCompare(part(row, "message.notSentDialog"), "visible", false)
                }, {
                    "tag": "an uncovered media spoiler",
                    "fields": i => ({
                            "kind": "media",
                            "mediaType": "photo",
                            "fileId": "f-" + i,
                            "mediaWidth": 200,
                            "mediaHeight": 150,
                            "spoiler": true
                        }),
                    "act": row => {
                        mouseClick(part(row, "media.clickArea"));
                        tryCompare(part(row, "media.spoilerCover"), "visible", false);
                    },
                    "clean": row => verify(part(row, "media.spoilerCover").visible, "covered")
                }, {
                    "tag": "an uncovered spoiler of a post's picture",
                    "fields": i => ({
                            "attachments": [spoilerPhoto("p-" + i)]
                        }),
                    "act": row => {
                        mouseClick(part(part(row, "postMediaGrid.single"), "media.clickArea"));
                        tryCompare(part(part(row, "postMediaGrid.single"), "media.spoilerCover"), "visible", false);
                    },
                    "clean": row => verify(part(part(row, "postMediaGrid.single"), "media.spoilerCover").visible, "covered")
                }, {
                    "tag": "an uncovered spoiler among a post's tiles",
                    "fields": i => ({
                            "attachments": [spoilerPhoto("p-" + i + "-a"), spoilerPhoto("p-" + i + "-b")]
                        }),
                    "act": row => {
                        mouseClick(part(part(row, "postMediaGrid.tile.1"), "media.clickArea"));
                        tryCompare(part(part(row, "postMediaGrid.tile.1"), "media.spoilerCover"), "visible", false);
                    },
                    "clean": row => verify(part(part(row, "postMediaGrid.tile.1"), "media.spoilerCover").visible, "covered")
                }, {
                    "tag": "an uncovered text spoiler",
                    "fields": i => ({
                            "body": "secret " + i,
                            "entities": [{
                                    "type": "spoiler",
                                    "offset": 0,
                                    "length": 6
                                }]
                        }),
                    "act": row => {
                        const body = part(row, "message.body");
                        mouseClick(body.textItem);
                        tryCompare(body, "spoilerHidden", false);
                    },
                    "clean": row => verify(part(row, "message.body").spoilerHidden, "hidden")
                }, {
                    "tag": "a selection",
                    "fields": i => ({}),
                    "act": row => {
                        const body = part(row, "message.body");
                        body.selectAll();
                        compare(body.selectedText, "message 0");
                    },
                    "clean": row => compare(part(row, "message.body").selectedText, "")
                }, {
                    "tag": "a link waiting for confirmation",
                    "fields": i => ({
                            "body": "see the docs",
                            "entities": [{
                                    "type": "link",
                                    "offset": 8,
                                    "length": 4,
                                    "url": "https://docs.example/" + i
                                }]
                        }),
                    "act": row => {
                        const body = part(row, "message.body");
                        const r = body.textItem.unitRect(9);
                        mouseClick(body.textItem, r.x + r.width / 2, r.y + r.height / 2);
                        tryCompare(part(row, "linkConfirm"), "opened", true);
                    },
                    "clean": row => {
                        compare(part(row, "message.body").pendingLink, null);
                        tryVerify(() => findChild(row, "linkConfirm") === null, 5000, "the sheet is gone");
                    }
                }, {
                    "tag": "marked quiz answers",
                    "fields": i => ({
                            "body": "Which one?",
                            "hasPoll": true,
                            "pollQuestion": "Which one?",
                            "poll": {
                                "question": "Which one?",
                                "options": ["a", "b", "c"],
                                "votes": [0, 0, 0],
                                "mine": [],
                                "seesResults": false,
                                "quiz": {
                                    "correct": [1],
                                    "explanation": "b"
                                }
                            }
                        }),
                    "act": row => {
                        mouseClick(part(row, "chatDetail.poll.option.0"));
                        compare(part(part(row, "chatDetail.poll.option.0"), "chatDetail.poll.marker").name, "checkmark.square.fill");
                        verify(part(row, "chatDetail.poll.answer").enabled);
                    },
                    "clean": row => {
                        compare(part(part(row, "chatDetail.poll.option.0"), "chatDetail.poll.marker").name, "square");
                        verify(!part(row, "chatDetail.poll.answer").enabled, "nothing marked");
                    }
                }, {
                    "tag": "the confirmation of an action card",
                    "fields": i => ({
                            "sender": "mod",
                            "actionCard": {
                                "of": "card-" + i,
                                "items": [{
                                        "id": "keep",
                                        "title": "Keep it"
                                    }, {
                                        "id": "remove",
                                        "title": "Remove",
                                        "destructive": true
                                    }]
                            }
                        }),
                    "act": row => {
                        mouseClick(part(row, "card.remove"));
                        tryCompare(part(row, "message.cardButtons").confirmDialog, "opened", true);
                    },
                    "clean": row => {
                        const buttons = part(row, "message.cardButtons");
                        tryCompare(buttons.confirmDialog, "visible", false);
                        compare(buttons.asking, null);
                    }
                }, {
                    "tag": "the menu of a forward batch",
                    "fields": i => ({
                            "batch": {
                                "batchId": "B" + i,
                                "title": "Forwarded from Carol",
                                "isOutgoing": false,
                                "rows": [{
                                        "id": "r-" + i,
                                        "kind": "text",
                                        "body": "inner " + i
                                    }]
                            }
                        }),
                    "act": row => {
                        mouseClick(part(row, "forwardBatch.tapArea"), 5, 5, Qt.RightButton);
                        tryCompare(part(row, "forwardBatch.menu"), "opened", true);
                    },
                    "clean": row => tryCompare(part(row, "forwardBatch.menu"), "visible", false)
                }, {
                    "tag": "an enlarged video note",
                    "fields": i => ({
                            "kind": "media",
                            "mediaType": "video_note",
                            "fileId": "vn-" + i,
                            "durationMs": 500,
                            "localPath": notePath
                        }),
                    "act": row => {
                        const bubble = part(row, "chatDetail.videoNote.vn-0");
                        mouseDoubleClickSequence(bubble);
                        compare(chatFocus.focusedId, "vn-0");
                        verify(chatFocus.origin === bubble, "the note grows out of its bubble");
                    },
                    "clean": row => compare(chatFocus.origin, null)
                }, {
                    "tag": "a transcript's language chooser",
                    "fields": i => ({
                            "kind": "media",
                            "mediaType": "video_note",
                            "fileId": "vn-" + i,
                            "durationMs": 500,
                            "localPath": notePath
                        }),
                    "act": row => {
                        // What a tap on the language line does.
                        const area = part(row, "message.transcript");
                        compare(area.fileId, "vn-0");
                        area.choosingLanguage = true;
                        part(area, "transcript.chooser").popup();
                        tryCompare(part(area, "transcript.chooser"), "opened", true);
                    },
                    "clean": row => {
                        const area = part(row, "message.transcript");
                        compare(area.fileId, row.message.fileId);
                        tryCompare(part(area, "transcript.chooser"), "visible", false);
                        verify(!area.choosingLanguage);
                    }
                }, {
                    "tag": "a picture that could not be made",
                    "fields": i => ({
                            "kind": "media",
                            "mediaType": "photo",
                            "fileId": "f-" + i,
                            "mediaWidth": 200,
                            "mediaHeight": 150,
                            "thumb": RowNotes.picture("#c03030"),
                            "localPath": i === 0 ? brokenPath : root.gifFile
                        }),
                    "act": row => {
                        const picture = part(row, "media.picture");
                        tryVerify(() => picture.source.toString() === picture.thumbSource, 5000, "the thumbnail stands in");
                    },
                    "clean": row => {
                        const picture = part(row, "media.picture");
                        compare(picture.source.toString(), MediaRules.source("bubble", picture.presentPath).toString());
                        tryCompare(picture, "status", Image.Ready);
                    }
                }];
        }

        function test_aReusedRowShowsOnlyItsMessage(data) {
            const shown = [];
            for (let i = 0; i < 30; ++i)
                shown.push(message(i, data.fields(i)));
            const list = createTemporaryObject(listComponent, root, {
                "shown": shown
            });
            verify(list !== null);
            let row = null;
            tryVerify(() => (row = list.itemAtIndex(0)) !== null);
            waitForRendering(row);
            data.act(row);
            const index = reuse(list, row);
            compare(row.message.id, shown[index].id, "the row shows its new message");
            data.clean(row);
        }
    }
}
