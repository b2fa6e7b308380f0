import QtQuick
import QtQuick.Controls
import QtTest
import Kandro.MessageRows
import Kandro.Ui
import Kandro.Testing

Item {
    id: root
    width: 480
    height: 640

    Component {
        id: rowComponent
        MessageRow {
            width: 400
        }
    }

    function message(fields) {
        const base = {
            "id": "6f1c2a3b-0d4e-4f50-8a61-72b3c4d5e6f7",
            "kind": "text",
            "body": "Hello there",
            "sender": "me",
            "senderName": "",
            "isOutgoing": true,
            "ts": "10:42",
            "isEdited": false,
            "canEdit": true,
            "wireId": "w-1",
            "deliveryMark": "",
            "sendFailure": "",
            "forwardedFrom": "",
            "caption": "",
            "reactions": [],
            "fileName": "",
            "fileSize": 0,
            "fileState": "idle",
            "localPath": "",
            "hasQuote": false,
            "quoteText": "",
            "quoteSender": "",
            "entities": []
        };
        for (const key in fields)
            base[key] = fields[key];
        return base;
    }

    TestCase {
        name: "MessageRow"
        when: windowShown

        function makeRow(fields, extra) {
            const props = {
                "message": root.message(fields)
            };
            for (const key in extra)
                props[key] = extra[key];
            const row = createTemporaryObject(rowComponent, root, props);
            verify(row !== null);
            return row;
        }

        function visibleChild(row, name) {
            const item = findChild(row, name);
            return item !== null && item.visible;
        }

        // Where the bubble stands across the row: its left and right edges.
        function bubbleEdges(row) {
            const bubble = findChild(row, "message.bubble");
            const p = bubble.mapToItem(row, 0, 0);
            return {
                "left": p.x,
                "right": p.x + bubble.width
            };
        }

        function test_marksAndSides_data() {
            return [{
                    "tag": "outgoing pending",
                    "fields": {
                        "deliveryMark": "pending"
                    },
                    "mark": "pending",
                    "outgoing": true,
                    "sender": "me"
                }, {
                    "tag": "outgoing sent",
                    "fields": {
                        "deliveryMark": "sent"
                    },
                    "mark": "sent",
                    "outgoing": true,
                    "sender": "me"
                }, {
                    "tag": "outgoing delivered",
                    "fields": {
                        "deliveryMark": "delivered"
                    },
                    "mark": "delivered",
                    "outgoing": true,
                    "sender": "me"
                }, {
                    "tag": "outgoing read",
                    "fields": {
                        "deliveryMark": "read"
                    },
                    "mark": "read",
                    "outgoing": true,
                    "sender": "me"
                }, {
                    "tag": "incoming in a group names its sender",
                    "fields": {
                        "sender": "bob-id",
                        "senderName": "Bob Stone",
                        "isOutgoing": false
                    },
                    "extra": {
                        "isGroup": true
                    },
                    "mark": "",
                    "outgoing": false,
                    "sender": "Bob Stone"
                }, {
                    "tag": "incoming without a name shows the sender id",
                    "fields": {
                        "sender": "bob-id",
                        "isOutgoing": false
                    },
                    "mark": "",
                    "outgoing": false,
                    "sender": "bob-id"
                }, {
                    "tag": "full width lays an own message out as incoming",
                    "fields": {
                        "deliveryMark": "sent"
                    },
                    "extra": {
                        "fullWidth": true
                    },
                    "mark": "sent",
                    "outgoing": false,
                    "sender": ""
                }];
        }

        function test_marksAndSides(data) {
            const row = makeRow(data.fields, data.extra || {});
            compare(row.objectName, "chatDetail.message.6F1C2A3B-0D4E-4F50-8A61-72B3C4D5E6F7");
            compare(findChild(row, "message.body").text, "Hello there");
            compare(findChild(row, "message.time").text, "10:42");
            for (const mark of ["pending", "sent", "delivered", "read", "notSent"])
                compare(visibleChild(row, "deliveryMark." + mark), mark === data.mark, mark);
            const edges = bubbleEdges(row);
            if (data.outgoing) {
                compare(edges.right, row.width);
                verify(edges.left > 100, "a short outgoing bubble keeps to the trailing side");
            } else {
                compare(edges.left, 0);
            }
            if (row.fullWidth)
                compare(edges.right, row.width);
            compare(visibleChild(row, "message.sender"), data.sender !== "");
            if (data.sender !== "")
                compare(findChild(row, "message.sender").text, data.sender);
        }

        function test_readMarkIsTwoTicksAndDeliveredOne() {
            const read = makeRow({
                    "deliveryMark": "read"
                });
            const delivered = makeRow({
                    "deliveryMark": "delivered"
                });
            verify(findChild(read, "deliveryMark.read").width > findChild(delivered, "deliveryMark.delivered").width);
        }

        // A screen reader reads how far the message got, not the mark's
        // identifier or its tick glyphs.
        function test_aMarkIsReadByItsState_data() {
            return [{
                    "tag": "pending",
                    "read": "Waiting"
                }, {
                    "tag": "sent",
                    "read": "Sent"
                }, {
                    "tag": "delivered",
                    "read": "Delivered"
                }, {
                    "tag": "read",
                    "read": "Read"
                }, {
                    "tag": "notSent",
                    "read": "Not Sent"
                }];
        }

        function test_aMarkIsReadByItsState(data) {
            const row = makeRow({
                    "deliveryMark": data.tag
                });
            const mark = findChild(row, "deliveryMark." + data.tag);
            compare(mark.Accessible.name, data.read);
            compare(mark.Accessible.description, "", "its id is never read aloud");
        }

        function test_editedMessageSaysSoBeforeItsTime() {
            const row = makeRow({
                    "isEdited": true
                });
            compare(findChild(row, "message.time").text, "edited 10:42");
        }

        function test_failedSendExplainsAndOffersResendAndDelete() {
            let resent = 0;
            let deleted = 0;
            const row = makeRow({
                    "deliveryMark": "notSent",
                    "sendFailure": "peer_gone"
                }, {
                    "resendAction": function () {
                        resent += 1;
                    },
                    "deleteAction": function () {
                        deleted += 1;
                    }
                });
            const mark = findChild(row, "deliveryMark.notSent");
            verify(mark.visible);
            // Made at its first opening.
            compare(findChild(row, "message.notSentDialog"), null);

            // The tap target reaches 8 points beyond the mark.
            mouseClick(mark, mark.width + 6, mark.height / 2);
            const dialog = findChild(row, "message.notSentDialog");
            verify(dialog !== null);
            tryCompare(dialog, "opened", true);
            compare(dialog.title, "Not Sent");
            compare(findChild(dialog, "message.notSentText").text, "The recipient's encryption keys are gone, so the message was not sent.");
            const resend = findChild(dialog, "message.resend");
            const remove = findChild(dialog, "message.delete");
            verify(resend.visible);
            verify(remove.visible);
            compare(resend.text, "Resend");
            compare(remove.text, "Delete");
            mouseClick(resend);
            compare(resent, 1);
            compare(deleted, 0);
            tryCompare(dialog, "visible", false);
            mouseClick(mark);
            tryCompare(dialog, "opened", true);
            mouseClick(remove);
            compare(deleted, 1);
            tryCompare(dialog, "visible", false);
        }

        function test_failedSendWithoutHostActionsOffersOnlyCancel() {
            const row = makeRow({
                    "deliveryMark": "notSent",
                    "sendFailure": "something_new"
                });
            mouseClick(findChild(row, "deliveryMark.notSent"));
            const dialog = findChild(row, "message.notSentDialog");
            tryCompare(dialog, "opened", true);
            compare(findChild(dialog, "message.notSentText").text, "The message could not be sent. Try again.");
            verify(!findChild(dialog, "message.resend").visible);
            verify(!findChild(dialog, "message.delete").visible);
            mouseClick(findChild(dialog, "message.cancel"));
            tryCompare(dialog, "visible", false);
        }

        function test_otherMarksIgnoreTaps() {
            const row = makeRow({
                    "deliveryMark": "sent"
                });
            mouseClick(findChild(row, "deliveryMark.sent"));
            compare(findChild(row, "message.notSentDialog"), null);
        }

        function test_systemRowIsACentredLineOnly() {
            let taps = 0;
            const row = makeRow({
                    "kind": "system",
                    "body": "Ana joined the group",
                    "sender": "",
                    "isOutgoing": false
                });
            row.tapped.connect(function () {
                    taps += 1;
                });
            compare(row.objectName, "chatDetail.system.6F1C2A3B-0D4E-4F50-8A61-72B3C4D5E6F7");
            const line = findChild(row, "message.systemText");
            verify(line.visible);
            compare(line.text, "Ana joined the group");
            compare(line.horizontalAlignment, Text.AlignHCenter);
            verify(!findChild(row, "message.bubble").visible);
            mouseClick(row);
            compare(taps, 0);
        }

        function test_forwardedQuotedAndReactedMessage() {
            const row = makeRow({
                    "sender": "bob-id",
                    "isOutgoing": false,
                    "forwardedFrom": "Carol",
                    "hasQuote": true,
                    "quoteSender": "Ana",
                    "quoteText": "Lunch?",
                    "reactions": [{
                            "emoji": "👍",
                            "count": 2,
                            "mine": true
                        }, {
                            "emoji": "😂",
                            "count": 1,
                            "mine": false
                        }]
                });
            compare(findChild(row, "message.forwardedHeader").text, "\u21AA Forwarded from Carol");
            // Read with the origin's name; only a forwarded message has it.
            compare(findChild(row, "message.forwardedHeader").Accessible.name, "Forwarded from Carol");
            verify(visibleChild(row, "message.quote"));
            verify(visibleChild(row, "reactionChip.👍"));
            verify(visibleChild(row, "reactionChip.😂"));
            const chips = findChild(row, "message.reactions");
            verify(findChild(row, "reactionChip.👍").x < findChild(row, "reactionChip.😂").x);
            verify(chips.visible);
            const plain = makeRow({});
            verify(!visibleChild(plain, "message.forwardedHeader"));
            verify(!visibleChild(plain, "message.quote"));
            verify(!visibleChild(plain, "message.reactions"));
        }

        // A chat keeps dozens of rows made: a plain text row makes none of
        // the parts that only other messages show, and a row whose message
        // gains one makes it then.
        function test_aPlainTextRowMakesNoneOfThePartsItDoesNotShow() {
            const row = makeRow({}, {
                    "moderationAccount": "moderation"
                });
            for (const name of ["message.quote", "message.waitingForKey", "message.savedFile", "message.savedTime",
                    "message.cardButtons", "card.confirm", "message.systemText", "message.media", "message.transcript",
                    "message.caption", "message.notEncrypted", "message.menu", "message.forwardedHeader"])
                compare(findChild(row, name), null, name);
            verify(visibleChild(row, "message.body"));
            row.message = root.message({
                    "hasQuote": true,
                    "quoteSender": "carol",
                    "quoteText": "Lunch?"
                });
            tryVerify(() => visibleChild(row, "message.quote"));
            compare(findChild(findChild(row, "message.quote"), "quote.text").text, "Lunch?");
        }

        function test_quoteNames_data() {
            return [{
                    "tag": "checked, another sender",
                    "fields": {
                        "quoteSender": "Ana",
                        "quoteVerified": true
                    },
                    "sender": "Ana"
                }, {
                    "tag": "checked, the user's own",
                    "fields": {
                        "quoteSender": "",
                        "quoteFromSelf": true,
                        "quoteVerified": true
                    },
                    "sender": "You"
                }, {
                    "tag": "a peer's quote that could not be checked",
                    "fields": {
                        "quoteSender": "Ana",
                        "quoteVerified": false
                    },
                    "sender": "Unverified \u00B7 Ana"
                }];
        }

        function test_quoteNames(data) {
            const fields = {
                "sender": "bob-id",
                "isOutgoing": false,
                "hasQuote": true,
                "quoteText": "Lunch?"
            };
            for (const key in data.fields)
                fields[key] = data.fields[key];
            const row = makeRow(fields);
            const quote = findChild(row, "message.quote");
            compare(findChild(quote, "quote.sender").text, data.sender);
            compare(findChild(quote, "quote.text").text, "Lunch?");
        }

        // Quoted messages as the list gives them, each holding the quotes of
        // the one it quotes: "m<n>" quotes "m<n-1>".
        function quoteChain(length) {
            let quotes = [];
            for (let i = 1; i <= length; ++i)
                quotes = [{
                        "messageId": "m" + i,
                        "sender": "Ana",
                        "fromSelf": false,
                        "text": "words of message " + i,
                        "verified": true,
                        "nested": quotes
                    }];
            return quotes;
        }

        // The ids down the first row of each nested block.
        function shownChain(block) {
            const ids = [];
            while (block) {
                const rows = [];
                for (let i = 0; i < block.items.length; ++i)
                    rows.push(block.items[i].messageId);
                ids.push(rows[0]);
                const nested = findChild(block, "quote.nested");
                block = nested && nested.active ? nested.item : null;
            }
            return ids;
        }

        function test_nestedQuotes_data() {
            return [{
                    "tag": "one quote",
                    "length": 1,
                    "shown": ["m1"]
                }, {
                    "tag": "a quoted quote",
                    "length": 2,
                    "shown": ["m2", "m1"]
                }, {
                    "tag": "five levels: all shown",
                    "length": 5,
                    "shown": ["m5", "m4", "m3", "m2", "m1"]
                }, {
                    "tag": "seven levels: five shown",
                    "length": 7,
                    "shown": ["m7", "m6", "m5", "m4", "m3"]
                }];
        }

        // A quote's own quotes show inside it, five blocks deep at most; a
        // tap on a nested row names that row's message.
        function test_nestedQuotes(data) {
            const tapped = [];
            const row = makeRow({
                    "sender": "bob-id",
                    "isOutgoing": false,
                    "hasQuote": true,
                    "quotes": quoteChain(data.length)
                }, {
                    "menuActions": {
                        "showQuote": id => tapped.push(id)
                    }
                });
            const block = findChild(row, "message.quote");
            tryVerify(() => block.visible);
            compare(shownChain(block), data.shown);
            let inner = block;
            for (let level = 1; level < data.shown.length; ++level)
                inner = findChild(inner, "quote.nested").item;
            const innermost = findChild(inner, "quote.item." + data.shown[data.shown.length - 1]);
            // The row grows with its nested quotes, and nothing reaches past
            // the bubble.
            tryVerify(() => innermost.mapToItem(row, 0, innermost.height).y <= row.height);
            const bubble = findChild(row, "message.bubble");
            verify(inner.mapToItem(bubble, inner.width, 0).x <= bubble.width, "the innermost block ends inside the bubble");
            mouseClick(innermost, innermost.width - 2, innermost.height - 2);
            mouseClick(findChild(block, "quote.sender"));
            compare(tapped, [data.shown[data.shown.length - 1], data.shown[0]]);
            if (data.length === 7)
                shoot(row, "nested-quotes");
        }

        // A quoted picture or video shows a 44 by 44 copy between the bar and
        // the words; a quote without one keeps its words by the bar.
        function test_aQuotedPictureShowsBesideItsWords() {
            const row = makeRow({
                    "sender": "bob-id",
                    "isOutgoing": false,
                    "hasQuote": true,
                    "quotes": [{
                            "messageId": "p1",
                            "sender": "Ana",
                            "fromSelf": false,
                            "text": "📷 Photo",
                            "verified": true,
                            "nested": [],
                            "picture": {
                                "type": "photo",
                                "localPath": "",
                                "thumb": ""
                            }
                        }, {
                            "messageId": "t1",
                            "sender": "Ana",
                            "fromSelf": false,
                            "text": "and words",
                            "verified": true,
                            "nested": []
                        }]
                });
            const block = findChild(row, "message.quote");
            tryVerify(() => block.visible);
            const withPicture = findChild(block, "quote.item.p1");
            const picture = findChild(withPicture, "quote.picture");
            verify(picture.visible);
            compare(picture.width, 44);
            compare(picture.height, 44);
            verify(withPicture.height >= 44);
            const words = findChild(withPicture, "quote.text");
            verify(words.mapToItem(withPicture, 0, 0).x >= picture.x + picture.width, "the words start after the picture");
            const plain = findChild(block, "quote.item.t1");
            verify(!findChild(plain, "quote.picture").visible);
            compare(findChild(plain, "quote.text").mapToItem(plain, 0, 0).x, 9);
            const bubble = findChild(row, "message.bubble");
            verify(withPicture.mapToItem(bubble, withPicture.width, 0).x <= bubble.width);
            shoot(row, "quoted-picture");
        }

        // Several quoted messages each have their row; long words stop after
        // three lines inside the bubble.
        function test_quotedMessagesWrapInsideTheBubble() {
            const quotes = [];
            for (let i = 1; i <= 3; ++i)
                quotes.push({
                        "messageId": "q" + i,
                        "sender": i === 2 ? "" : "Ana",
                        "fromSelf": i === 2,
                        "text": "long words ".repeat(i === 3 ? 60 : 1),
                        "verified": true,
                        "nested": []
                    });
            const row = makeRow({
                    "sender": "bob-id",
                    "isOutgoing": false,
                    "hasQuote": true,
                    "quotes": quotes
                });
            const block = findChild(row, "message.quote");
            for (let i = 1; i <= 3; ++i)
                verify(findChild(block, "quote.item.q" + i) !== null);
            compare(findChild(findChild(block, "quote.item.q2"), "quote.sender").text, "You");
            const longWords = findChild(findChild(block, "quote.item.q3"), "quote.text");
            verify(longWords.truncated);
            compare(longWords.lineCount, 3);
            const bubble = findChild(row, "message.bubble");
            verify(block.mapToItem(bubble, block.width, 0).x <= bubble.width);
            shoot(row, "several-quotes");
        }

        function shoot(item, name) {
            if (RowNotes.shots.length === 0)
                return;
            let saved = false;
            verify(item.grabToImage(result => saved = result.saveToFile(RowNotes.shots + "/message-row-" + name + ".png")));
            tryVerify(() => saved);
        }

        function test_longTextWrapsInsideTheRow() {
            const row = makeRow({
                    "body": "word ".repeat(200)
                });
            const bubble = findChild(row, "message.bubble");
            verify(bubble.width <= row.width);
            verify(findChild(row, "message.body").lineCount > 3);
        }

        function test_bodyIsPlainSelectableText() {
            const row = makeRow({
                    "body": "<b>not bold</b>"
                });
            const body = findChild(row, "message.body");
            compare(body.text, "<b>not bold</b>");
            body.selectAll();
            compare(body.selectedText, "<b>not bold</b>");
        }

        function test_bodyShowsItsFormatting() {
            const row = makeRow({
                    "body": "Heading\nthe secret",
                    "entities": [{
                                "type": "h1",
                                "offset": 0,
                                "length": 7
                            }, {
                                "type": "spoiler",
                                "offset": 12,
                                "length": 6
                            }]
                });
            const body = findChild(row, "message.body");
            compare(body.textItem.blockCount, 2);
            compare(body.textItem.blockKind(0), "h1");
            verify(findChild(row, "message.spoilerHidden"));
        }

        // A channel post's pictures stand in its grid above the text; a post
        // of pictures alone shows no empty text.
        function test_postPicturesShowAboveTheText() {
            const pictures = [{
                    "fileId": "p-0",
                    "type": "photo",
                    "mediaWidth": 800,
                    "mediaHeight": 600
                }, {
                    "fileId": "p-1",
                    "type": "photo",
                    "mediaWidth": 600,
                    "mediaHeight": 800
                }];
            const row = makeRow({
                "body": "Harbour walk",
                "attachments": pictures
            });
            const media = findChild(row, "message.postMedia");
            verify(media && media.visible);
            verify(findChild(media, "postMediaGrid.tile.0") !== null);
            verify(findChild(media, "postMediaGrid.tile.1") !== null);
            const body = findChild(row, "message.body");
            verify(body.visible);
            verify(media.mapToItem(row, 0, 0).y < body.mapToItem(row, 0, 0).y, "the pictures come first");

            const bare = makeRow({
                "body": "",
                "attachments": pictures
            });
            verify(visibleChild(bare, "message.postMedia"));
            verify(!visibleChild(bare, "message.body"));
            verify(!visibleChild(makeRow({}), "message.postMedia"));
        }

        function test_filesAndMediaShowTheirViews_data() {
            return [{
                    "tag": "file notice",
                    "fields": {
                        "kind": "fileNotif",
                        "body": "",
                        "fileId": "f-1",
                        "fileName": "report.pdf",
                        "fileSize": 2048
                    },
                    "view": "file.name",
                    "text": "\uD83D\uDCCE report.pdf",
                    "statusLine": true
                }, {
                    // An override would have the name read "reportexe.pdf".
                    "tag": "file notice whose name would show as another",
                    "fields": {
                        "kind": "fileNotif",
                        "body": "",
                        "fileId": "f-2",
                        "fileName": "report\u202Efdp.exe\u200F",
                        "fileSize": 2048
                    },
                    "view": "file.name",
                    "text": "\uD83D\uDCCE reportfdp.exe",
                    "statusLine": true
                }, {
                    "tag": "saved file",
                    "fields": {
                        "kind": "fileReady",
                        "body": "",
                        "fileName": "notes.txt",
                        "isOutgoing": false
                    },
                    "view": "message.savedText",
                    "text": "\u2713 notes.txt saved",
                    "statusLine": false
                }, {
                    "tag": "saved file whose name would show as another",
                    "fields": {
                        "kind": "fileReady",
                        "body": "",
                        "fileName": "notes\u2066txt.exe\u2069\n",
                        "isOutgoing": false
                    },
                    "view": "message.savedText",
                    "text": "\u2713 notestxt.exe_ saved",
                    "statusLine": false
                }, {
                    "tag": "media with caption",
                    "fields": {
                        "kind": "media",
                        "body": "",
                        "fileId": "m-1",
                        "mediaType": "photo",
                        "caption": "At the lake"
                    },
                    "view": "message.caption",
                    "text": "At the lake",
                    "statusLine": true
                }];
        }

        function test_filesAndMediaShowTheirViews(data) {
            const row = makeRow(data.fields);
            verify(!visibleChild(row, "message.body"));
            const view = findChild(row, data.view);
            verify(view && view.visible, data.view);
            compare(view.text, data.text);
            compare(visibleChild(row, "message.statusLine"), data.statusLine);
            compare(visibleChild(row, "message.savedTime"), !data.statusLine);
            compare(visibleChild(row, "chatDetail.media.m-1"), data.fields.kind === "media");
        }

        function test_bubbleFollowsTheMediaType_data() {
            return [{
                    "tag": "sticker",
                    "fields": {
                        "mediaType": "sticker"
                    },
                    "bubbleless": true
                }, {
                    "tag": "voice note",
                    "fields": {
                        "mediaType": "voice"
                    },
                    "bubbleless": true
                }, {
                    "tag": "video note",
                    "fields": {
                        "mediaType": "video_note"
                    },
                    "bubbleless": true
                }, {
                    "tag": "bare gif",
                    "fields": {
                        "mediaType": "gif"
                    },
                    "bubbleless": true
                }, {
                    "tag": "gif with a caption",
                    "fields": {
                        "mediaType": "gif",
                        "caption": "so true"
                    },
                    "bubbleless": false
                }, {
                    "tag": "photo",
                    "fields": {
                        "mediaType": "photo"
                    },
                    "bubbleless": false
                }];
        }

        function test_bubbleFollowsTheMediaType(data) {
            const fields = {
                "kind": "media",
                "body": "",
                "fileId": "m-2",
                "sender": "bob-id",
                "isOutgoing": false
            };
            for (const key in data.fields)
                fields[key] = data.fields[key];
            const row = makeRow(fields);
            const bubble = findChild(row, "message.bubble");
            const content = findChild(row, "message.media");
            const at = content.mapToItem(bubble, 0, 0);
            if (data.bubbleless) {
                compare(bubble.color.a, 0);
                compare(at.x, 0);
                compare(at.y, 0);
            } else {
                compare(bubble.color, AppPalette.gray5);
                compare(at.x, 8);
                compare(at.y, 8);
            }
        }

        function test_tapsFollowTheSelectionMode() {
            const counts = {
                "tap": 0,
                "selectTap": 0,
                "double": 0
            };
            const row = makeRow({
                    "sender": "bob-id",
                    "isOutgoing": false
                });
            row.tapped.connect(() => counts.tap += 1);
            row.tappedWhileSelecting.connect(() => counts.selectTap += 1);
            row.doubleTapped.connect(() => counts.double += 1);

            // In the gap beside the bubble.
            mouseClick(row, row.width - 4, 4);
            compare(counts.tap, 1);
            compare(counts.selectTap, 0);
            mouseDoubleClickSequence(row, row.width - 4, 4);
            compare(counts.double, 1);

            // While selecting, a tap anywhere, the text included, selects and
            // a double tap reacts with nothing.
            row.isSelecting = true;
            const body = findChild(row, "message.body");
            const p = body.mapToItem(row, 2, body.height / 2);
            mouseClick(row, p.x, p.y);
            compare(counts.selectTap, 1);
            mouseClick(row, row.width - 4, 4);
            compare(counts.selectTap, 2);
            mouseDoubleClickSequence(row, row.width - 4, 4);
            compare(counts.double, 1);
            compare(counts.tap, 2);

            // A message the service does not know yet takes no reaction.
            const local = makeRow({
                    "wireId": ""
                });
            let reacted = 0;
            local.doubleTapped.connect(() => reacted += 1);
            mouseDoubleClickSequence(local, 4, 4);
            compare(reacted, 0);
        }

        function test_encryptionMarksOfTheTextPath_data() {
            return [{
                    "tag": "waiting for the key",
                    "fields": {
                        "body": "",
                        "waitingShown": true
                    },
                    "waiting": "Waiting for the key\u2026"
                }, {
                    "tag": "key lost",
                    "fields": {
                        "body": "",
                        "waitingShown": true,
                        "keyLost": true
                    },
                    "waiting": "Sent before this device was linked"
                }, {
                    "tag": "mark not shown",
                    "fields": {
                        "body": "",
                        "waitingShown": false
                    },
                    "waiting": ""
                }, {
                    "tag": "no wire id",
                    "fields": {
                        "body": "",
                        "wireId": "",
                        "waitingShown": true,
                        "notEncrypted": true
                    },
                    "waiting": ""
                }, {
                    "tag": "not encrypted",
                    "fields": {
                        "notEncrypted": true
                    },
                    "waiting": "",
                    "notEncrypted": true
                }];
        }

        function test_encryptionMarksOfTheTextPath(data) {
            const row = makeRow(data.fields);
            const waiting = data.waiting !== "";
            compare(visibleChild(row, "message.waitingForKey"), waiting);
            compare(visibleChild(row, "message.body"), !waiting);
            if (waiting) {
                const title = findChild(row, "message.waitingTitle");
                compare(title.text, data.waiting);
                verify(title.font.italic);
            }
            compare(visibleChild(row, "message.notEncrypted"), data.notEncrypted === true);
            // The time and the line stay either way.
            compare(findChild(row, "message.time").text, "10:42");
        }

        function test_actionCardButtonsOnlyUnderTheModerationAccount_data() {
            const card = {
                "of": "card-7",
                "items": [{
                        "id": "keep",
                        "title": "Keep it"
                    }, {
                        "id": "remove",
                        "title": "Remove",
                        "destructive": true
                    }]
            };
            return [{
                    "tag": "incoming text of the account",
                    "fields": {
                        "sender": "mod",
                        "isOutgoing": false,
                        "actionCard": card
                    },
                    "moderator": "mod",
                    "shown": true
                }, {
                    "tag": "another sender",
                    "fields": {
                        "sender": "bob-id",
                        "isOutgoing": false,
                        "actionCard": card
                    },
                    "moderator": "mod",
                    "shown": false
                }, {
                    "tag": "no account named",
                    "fields": {
                        "sender": "",
                        "isOutgoing": false,
                        "actionCard": card
                    },
                    "moderator": "",
                    "shown": false
                }, {
                    "tag": "the user's own message",
                    "fields": {
                        "sender": "mod",
                        "isOutgoing": true,
                        "actionCard": card
                    },
                    "moderator": "mod",
                    "shown": false
                }, {
                    "tag": "a media message",
                    "fields": {
                        "sender": "mod",
                        "isOutgoing": false,
                        "kind": "media",
                        "actionCard": card
                    },
                    "moderator": "mod",
                    "shown": false
                }, {
                    "tag": "no card",
                    "fields": {
                        "sender": "mod",
                        "isOutgoing": false
                    },
                    "moderator": "mod",
                    "shown": false
                }];
        }

        function test_actionCardButtonsOnlyUnderTheModerationAccount(data) {
            const row = makeRow(data.fields, {
                    "moderationAccount": data.moderator
                });
            compare(visibleChild(row, "message.cardButtons"), data.shown);
            if (!data.shown)
                return;
            const answers = [];
            row.cardAnswered.connect((of, item) => answers.push([of, item.id, item.title]));
            mouseClick(findChild(row, "card.keep"));
            compare(answers, [["card-7", "keep", "Keep it"]]);
            // A destructive item answers only once it is confirmed.
            mouseClick(findChild(row, "card.remove"));
            compare(answers.length, 1);
            const confirm = findChild(row, "message.cardButtons").confirmDialog;
            tryCompare(confirm, "opened", true);
            mouseClick(findChild(confirm.footer, "card.confirm.choose"));
            compare(answers, [["card-7", "keep", "Keep it"], ["card-7", "remove", "Remove"]]);
        }

        function test_selectionShowsTheIndicatorAndSwitchesTheMenuOff() {
            const row = makeRow({}, {
                    "isSelecting": true,
                    "isSelected": true,
                    "menuItems": [{
                            "text": "Copy",
                            "action": function () {}
                        }]
                });
            verify(visibleChild(row, "chatDetail.message.6F1C2A3B-0D4E-4F50-8A61-72B3C4D5E6F7.selectionIndicator"));
            const bubble = findChild(row, "message.bubble");
            // The outgoing bubble stands beside the indicator, not at the far side.
            verify(bubbleEdges(row).left <= 40);
            mouseClick(bubble, 4, 4, Qt.RightButton);
            compare(findChild(row, "message.menu"), null);
            row.isSelecting = false;
            compare(bubbleEdges(row).right, row.width);
            mouseClick(bubble, 4, 4, Qt.RightButton);
            tryCompare(findChild(row, "message.menu"), "visible", true);
            findChild(row, "message.menu").close();
        }
    }
}
