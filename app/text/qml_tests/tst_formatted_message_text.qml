import QtQuick
import QtQuick.Controls
import QtTest
import Kandro.Text

Item {
    id: root
    width: 600
    height: 500

    property var opened: []

    Component {
        id: textComponent
        FormattedMessageText {
            maximumWidth: 400
            sheetParent: root
            openExternally: function (url) {
                root.opened.push(url);
            }
        }
    }

    TestCase {
        name: "FormattedMessageText"
        when: windowShown

        function init() {
            root.opened = [];
        }

        function make(text, list) {
            const view = createTemporaryObject(textComponent, root, {
                    "text": text,
                    "entities": list || []
                });
            verify(view);
            return view;
        }

        function test_spoilerHidesUntilOneTapRevealsAll() {
            const view = make("the butler did it", [{
                        "type": "spoiler",
                        "offset": 4,
                        "length": 6
                    }, {
                        "type": "spoiler",
                        "offset": 11,
                        "length": 3
                    }]);
            verify(findChild(view, "message.spoilerHidden"));
            verify(!findChild(view, "message.text"));
            mouseClick(view.textItem, 2, view.textItem.height / 2);
            tryVerify(() => view.textItem.reveal === 1, 2000);
            verify(!findChild(view, "message.spoilerHidden"));
            verify(findChild(view, "message.text"));
            mouseClick(view.textItem, 2, view.textItem.height / 2);
            compare(view.textItem.reveal, 1);
        }

        function test_screenReadersHearHiddenSpoilersMasked() {
            const view = make("the butler did it", [{
                        "type": "spoiler",
                        "offset": 4,
                        "length": 6
                    }]);
            compare(view.textItem.Accessible.name, "the \u2592\u2592\u2592\u2592\u2592\u2592 did it");
            mouseClick(view.textItem, 2, view.textItem.height / 2);
            tryVerify(() => view.textItem.reveal === 1, 2000);
            compare(view.textItem.Accessible.name, "the butler did it");
        }

        function test_spoilerThatHidesNothingStillWaitsForATap() {
            const view = make("abc", [{
                        "type": "spoiler",
                        "offset": 1,
                        "length": 0
                    }]);
            verify(view.spoilerHidden);
        }

        function test_plainTextHasNoHiddenVariant() {
            const view = make("just words", null);
            verify(!view.spoilerHidden);
            compare(view.textItem.blockCount, 1);
            view.selectAll();
            compare(view.selectedText, "just words");
        }

        function test_lineBreaksInAPlainTextStartNewLines() {
            const one = make("hello bob", null);
            const two = make("hello bob\nsecond line", null);
            compare(two.textItem.blockCount, 1);
            compare(one.lineCount, 1);
            compare(two.lineCount, 2);
            verify(two.implicitHeight > one.implicitHeight);
            two.selectAll();
            compare(two.selectedText, "hello bob\nsecond line");
        }

        // A text of many thousand lines: `lines` numbered lines, a link in
        // the last one.
        function longText(lines) {
            const parts = [];
            for (let i = 0; i < lines; ++i)
                parts.push("Line " + i + " of a long paste with words enough to wrap once or twice here");
            return parts.join("\n") + "\nthe end: docs";
        }

        function test_aLongTextDrawsOnlyWhatIsOnScreen() {
            const text = longText(4000);
            const view = make(text, [{
                        "type": "link",
                        "offset": text.length - 4,
                        "length": 4,
                        "url": "https://example.org/docs"
                    }]);
            const item = view.textItem;
            // An estimated height at once, the measured one a moment later.
            verify(view.implicitHeight > 4000 * 10);
            tryVerify(() => item.piecesMeasured(), 20000);
            verify(item.lineCount >= 4000);
            verify(item.piecesShown() > 0);
            verify(item.piecesShown() <= 6, "pieces laid out: " + item.piecesShown());

            // Scrolled to its middle, the middle's words are laid out there.
            const middle = text.indexOf("Line 2000 ");
            compare(item.unitRect(middle).width, 0);
            view.y = -view.height / 2;
            tryVerify(() => item.unitRect(middle).width > 0);
            const rect = item.unitRect(middle);
            verify(rect.y + view.y > -root.height && rect.y + view.y < 2 * root.height);
            verify(item.piecesShown() <= 6);

            // At its end, the link there opens once confirmed.
            view.y = root.height - view.height;
            const link = text.length - 3;
            tryVerify(() => item.unitRect(link).width > 0);
            const at = item.unitRect(link);
            compare(item.linkAt(at.x + at.width / 2, at.y + at.height / 2), item.linkAt(at.x + 1, at.y + at.height / 2));
            verify(item.linkAt(at.x + at.width / 2, at.y + at.height / 2) !== "");
            view.selectAll();
            compare(view.selectedText.length, text.length);
        }

        function test_blocksStackInOrderSixPointsApart() {
            const text = "Title\nquoted line\ncode();\nplain";
            const view = make(text, [{
                        "type": "h1",
                        "offset": 0,
                        "length": 5
                    }, {
                        "type": "quote",
                        "offset": 6,
                        "length": 11
                    }, {
                        "type": "pre",
                        "offset": 18,
                        "length": 7
                    }]);
            const item = view.textItem;
            compare(item.blockCount, 4);
            const kinds = [];
            for (let i = 0; i < 4; ++i)
                kinds.push(item.blockKind(i));
            compare(kinds, ["h1", "quote", "pre", ""]);
            for (let i = 1; i < 4; ++i)
                fuzzyCompare(item.blockRect(i).y, item.blockRect(i - 1).y + item.blockRect(i - 1).height + 6, 0.01);
            // The preformatted panel spans the whole width, even for a short line.
            compare(item.blockRect(2).width, item.width);
        }

        function test_definedLinkIsConfirmedFirst() {
            const view = make("see the docs", [{
                        "type": "link",
                        "offset": 8,
                        "length": 4,
                        "url": "https://docs.example/start"
                    }]);
            const r = view.textItem.unitRect(9);
            mouseClick(view.textItem, r.x + r.width / 2, r.y + r.height / 2);
            const sheet = findChild(root, "linkConfirm");
            verify(sheet);
            tryCompare(sheet, "opened", true);
            compare(sheet.height, 240);
            compare(findChild(sheet, "linkConfirm.address").text, "https://docs.example/start");
            compare(findChild(sheet, "linkConfirm.address").Accessible.name,
                    "https://docs.example/start");
            verify(!findChild(sheet, "linkConfirm.warning").visible);
            compare(root.opened.length, 0);
            mouseClick(findChild(sheet, "linkConfirm.open"));
            compare(root.opened, ["https://docs.example/start"]);
            tryVerify(() => view.pendingLink === null);
        }

        function test_textNamingAnotherHostWarns() {
            const view = make("bank.example", [{
                        "type": "link",
                        "offset": 0,
                        "length": 12,
                        "url": "https://evil.example/"
                    }]);
            const r = view.textItem.unitRect(3);
            mouseClick(view.textItem, r.x + r.width / 2, r.y + r.height / 2);
            const sheet = findChild(root, "linkConfirm");
            tryCompare(sheet, "opened", true);
            verify(findChild(sheet, "linkConfirm.warning").visible);
            mouseClick(findChild(sheet, "linkConfirm.cancel"));
            tryVerify(() => view.pendingLink === null);
            compare(root.opened.length, 0);
        }

        function test_openWithAnAddressThatDoesNotParseOnlyCloses() {
            const view = make("x", null);
            view.pendingLink = view.textItem.readLink("kandro-link://open?u=https%3A%2F%2Fexa%20mple.com&t=x");
            const sheet = findChild(root, "linkConfirm");
            tryCompare(sheet, "opened", true);
            mouseClick(findChild(sheet, "linkConfirm.open"));
            tryVerify(() => view.pendingLink === null);
            compare(root.opened.length, 0);
        }

        function test_plainAddressOpensAtOnceButOnlyOnTheWeb() {
            const view = make("go to example.com now", null);
            const r = view.textItem.unitRect(8);
            mouseClick(view.textItem, r.x + r.width / 2, r.y + r.height / 2);
            compare(root.opened, ["http://example.com"]);
            verify(!findChild(root, "linkConfirm"));
            view.handleLink("file:///etc/passwd");
            compare(root.opened, ["http://example.com"]);
        }
    }
}
