import QtQuick
import QtQuick.Controls
import QtTest
import Kandro.Settings
import Kandro.Testing
import Kandro.Ui

// The buttons of an action card: the card's order and titles as written; a
// plain item answers at once, a destructive one only after its
// confirmation.
Item {
    id: host
    width: 520
    height: 400

    Component {
        id: buttonsComponent
        CardButtons {}
    }
    Component {
        id: spyComponent
        SignalSpy {
            signalName: "chosen"
        }
    }

    TestCase {
        name: "CardButtons"
        when: windowShown

        readonly property var card: ({
                of: "appeal-7",
                items: [
                    { id: "keep", title: "Keep it" },
                    { id: "drop", title: "Delete my post", destructive: true },
                    { id: "later", title: "card.later.title", destructive: false }
                ]
            })

        function buttonCount(row) {
            let n = 0;
            for (let i = 0; i < row.children.length; ++i)
                n += row.children[i] instanceof Button ? 1 : 0;
            return n;
        }
        function make(card) {
            const row = createTemporaryObject(buttonsComponent, host, { card: card, y: 20, x: 10 });
            const spy = createTemporaryObject(spyComponent, host, { target: row });
            waitForRendering(row);
            return { row: row, spy: spy };
        }

        function test_buttonsFollowTheCard() {
            const made = make(card);
            const keep = findChild(made.row, "card.keep");
            const drop = findChild(made.row, "card.drop");
            const later = findChild(made.row, "card.later");
            compare(buttonCount(made.row), 3);
            verify(keep.x < drop.x && drop.x < later.x);
            compare(keep.contentItem.text, "Keep it");
            compare(later.contentItem.text, "card.later.title");
            compare(drop.contentItem.color, AppPalette.red);
            compare(keep.contentItem.color, AppPalette.blue);
            compare(later.contentItem.color, AppPalette.blue);
            if (Probe.shots !== "")
                grabImage(host).save(Probe.shots + "/card-buttons.png");
        }

        function test_plainItemsAnswerAtOnce_data() {
            return [{ tag: "destructive absent", id: "keep" }, { tag: "destructive false", id: "later" }];
        }
        function test_plainItemsAnswerAtOnce(data) {
            const made = make(card);
            mouseClick(findChild(made.row, "card." + data.id));
            compare(made.spy.count, 1);
            compare(made.spy.signalArguments[0][0].id, data.id);
            verify(!made.row.confirmDialog.visible);
        }

        function test_destructiveItemAsksFirst() {
            const made = make(card);
            const dialog = made.row.confirmDialog;
            mouseClick(findChild(made.row, "card.drop"));
            compare(made.spy.count, 0);
            tryCompare(dialog, "opened", true);
            compare(dialog.title, "Delete my post");
            compare(findChild(dialog.footer, "card.confirm.choose").contentItem.text, "Delete my post");
            if (Probe.shots !== "")
                grabImage(host).save(Probe.shots + "/card-buttons-confirm.png");
            mouseClick(findChild(dialog.footer, "card.confirm.cancel"));
            tryCompare(dialog, "visible", false);
            compare(made.spy.count, 0);
            compare(made.row.asking, null);

            mouseClick(findChild(made.row, "card.drop"));
            tryCompare(dialog, "opened", true);
            mouseClick(findChild(dialog.footer, "card.confirm.choose"));
            tryCompare(dialog, "visible", false);
            compare(made.spy.count, 1);
            const item = made.spy.signalArguments[0][0];
            compare(item.id, "drop");
            compare(item.title, "Delete my post");
            compare(item.destructive, true);
            compare(made.row.asking, null);
        }

        function test_anEmptyCardShowsNoButton() {
            const made = make({ of: "x", items: [] });
            compare(buttonCount(made.row), 0);
            compare(made.spy.count, 0);
        }
    }
}
