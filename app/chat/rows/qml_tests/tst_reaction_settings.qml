import QtQuick
import QtQuick.Controls
import QtTest
import Kandro.MessageRows

// The default reaction page over the settings of a fresh home: the default
// panel with ❤️ marked, removing an entry, adopting another emoji, choosing a
// row.
Item {
    id: root
    width: 480
    height: 800

    Component {
        id: pageComponent
        ReactionSettingsView {
            anchors.fill: parent
        }
    }

    TestCase {
        name: "ReactionSettings"
        when: windowShown

        // The row of `emoji` once the rows stand where they are drawn, so
        // that clicks land on them.
        function row(page, emoji) {
            waitForItemPolished(findChild(page, "reactions.default.rows"));
            return findChild(page, "reactions.default." + emoji);
        }

        function deleteShown(page, emoji) {
            const button = findChild(row(page, emoji), "reactions.default.delete");
            return button !== null && button.visible;
        }

        function checked(page, emoji) {
            return findChild(row(page, emoji), "reactions.default.checkmark").visible;
        }

        function test_removeAndPickAnother() {
            const heart = "\u2764\uFE0F";
            const thumbs = "\u{1F44D}";
            const fire = "\u{1F525}";
            let page = createTemporaryObject(pageComponent, root);
            compare(page.model.shownEmojis.length, 8);
            verify(checked(page, heart));
            verify(!deleteShown(page, heart));
            verify(deleteShown(page, thumbs));

            // Delete takes the emoji out of the panel and out of the settings.
            mouseClick(findChild(row(page, thumbs), "reactions.default.delete"));
            compare(page.model.panel.length, 7);
            verify(page.model.panel.indexOf(thumbs) < 0);
            page = createTemporaryObject(pageComponent, root);
            compare(page.model.panel.length, 7);

            // Another emoji joins the panel at its end and becomes the default.
            let others = 0;
            page.otherRequested.connect(() => others++);
            mouseClick(findChild(page, "reactions.default.other"));
            compare(others, 1);
            // The page's emoji sheet opens for the pick; it comes here as the
            // sheet would hand it over.
            const sheet = findChild(page, "reactions.sheet");
            tryVerify(() => sheet.opened);
            sheet.picked(fire);
            sheet.close();
            tryVerify(() => !sheet.visible);
            compare(page.model.panel[7], fire);
            compare(page.model.defaultReaction, fire);
            tryVerify(() => row(page, fire) !== null && checked(page, fire));
            verify(!checked(page, heart));
            verify(deleteShown(page, heart));
            verify(!deleteShown(page, fire));

            // Choosing a row moves the mark and leaves the panel as it is.
            const choose = findChild(row(page, heart), "reactions.default.choose");
            waitForRendering(page);
            mouseClick(choose);
            compare(page.model.defaultReaction, heart);
            verify(checked(page, heart));
            compare(page.model.panel.length, 8);
        }

        // A row takes the focus from Tab and Return chooses it, as a click
        // does.
        function test_rowChosenByKeyboard() {
            const page = createTemporaryObject(pageComponent, root);
            const other = Array.from(page.model.shownEmojis).find(e => e !== page.model.defaultReaction);
            const choose = findChild(row(page, other), "reactions.default.choose");
            compare(choose.focusPolicy & Qt.TabFocus, Qt.TabFocus);
            choose.forceActiveFocus(Qt.TabFocusReason);
            verify(findChild(choose, "listRow.focusFrame").visible);
            keyClick(Qt.Key_Return);
            compare(page.model.defaultReaction, other);
            verify(checked(page, other));
        }
    }
}
