import QtQuick
import QtQuick.Controls
import QtTest
import Kandro.Polls

// The poll editor as the user drives it: "Done" follows every limit, "Add
// Option" stops at ten, deletions keep their rules and right answers, and
// only "Done" hands a poll over.
Item {
    id: host
    width: 640
    height: 720

    Component {
        id: sheetComponent
        PollFormSheet {}
    }

    TestCase {
        id: test
        name: "PollFormSheet"
        when: windowShown

        property var handed: []

        function openSheet(props) {
            handed = [];
            const all = Object.assign({ doneAction: poll => test.handed.push(poll) }, props || {});
            const sheet = createTemporaryObject(sheetComponent, host, all);
            verify(sheet !== null);
            sheet.open();
            tryVerify(() => sheet.opened);
            return sheet;
        }

        // Finds `name` once the sheet's layout and its option rows have caught
        // up with its state, so clicks land where the item is drawn.
        function child(sheet, name) {
            waitForItemPolished(findChild(sheet.contentItem, "pollForm.form"));
            waitForItemPolished(findChild(sheet.contentItem, "pollForm.optionRows"));
            const item = findChild(sheet.contentItem, name) || findChild(sheet.header, name);
            verify(item !== null, name);
            return item;
        }

        function typeInto(item, text) {
            mouseClick(item);
            item.forceActiveFocus();
            for (const ch of text)
                keyClick(ch === "\n" ? Qt.Key_Return : ch);
        }

        function clickDone(sheet) {
            mouseClick(child(sheet, "pollForm.done"));
        }

        // The question and the quiz's explanation are framed as the option
        // fields are: their left edge, half way down, is drawn in another
        // colour than the sheet just beside it.
        function test_multiLineFieldsAreFramed() {
            const sheet = openSheet();
            mouseClick(child(sheet, "pollForm.quiz"));
            const fields = ["pollForm.question", "pollForm.explanation"].map(name => child(sheet, name));
            waitForRendering(host);
            const image = grabImage(host);
            for (const field of fields) {
                const name = field.objectName;
                const at = field.mapToItem(host, 0, field.height / 2);
                const x = Math.round(at.x), y = Math.round(at.y);
                verify(!Qt.colorEqual(image.pixel(x, y), image.pixel(x - 3, y)), name + " has no frame");
            }
        }

        function test_newPollWaitsForTheQuestionAndBothOptions() {
            const sheet = openSheet();
            const done = child(sheet, "pollForm.done");
            compare(sheet.options.length, 2);
            compare(child(sheet, "pollForm.option.0").placeholderText, "Option 1");
            verify(!done.enabled);
            typeInto(child(sheet, "pollForm.question"), "Lunch?");
            verify(!done.enabled);
            typeInto(child(sheet, "pollForm.option.0"), "pizza");
            verify(!done.enabled);
            typeInto(child(sheet, "pollForm.option.1"), "   ");
            verify(!done.enabled, "a blank option keeps Done off");
            typeInto(child(sheet, "pollForm.option.1"), "soup");
            verify(done.enabled);
            verify(!child(sheet, "pollForm.anonymous").visible, "not asked about anonymity");
            clickDone(sheet);
            compare(handed.length, 1);
            compare(handed[0].question, "Lunch?");
            compare(handed[0].options, ["pizza", "soup"]);
            verify(handed[0].multiple === undefined);
            verify(handed[0].open === undefined);
            tryVerify(() => !sheet.visible);
        }

        function test_addOptionIsGoneAtTen() {
            const sheet = openSheet();
            const add = child(sheet, "pollForm.addOption");
            for (let n = 2; n < 9; ++n)
                mouseClick(add);
            compare(sheet.options.length, 9);
            verify(add.visible, "shown with 9");
            mouseClick(add);
            compare(sheet.options.length, 10);
            verify(!add.visible, "gone with 10");
            sheet.addOption();
            compare(sheet.options.length, 10);
        }

        function test_deletingOptionsKeepsTwoAndTheRightAnswers() {
            const sheet = openSheet({
                startPoll: {
                    question: "Primes?",
                    options: ["2", "4", "5", "7"],
                    quiz: { correct: [0, 2, 3] },
                    votes: [0, 0, 0, 0],
                    mine: [],
                    seesResults: false
                }
            });
            verify(child(sheet, "pollForm.correct.0").visible);
            compare(child(sheet, "pollForm.optionsHeader").text, "Right Answers");
            mouseClick(child(sheet, "pollForm.delete.1"));
            compare(sheet.options, ["2", "5", "7"]);
            compare(sheet.correct, [0, 1, 2]);
            sheet.deleteOptions([0, 1]);
            compare(sheet.options.length, 3, "two of three at once is ignored");
            mouseClick(child(sheet, "pollForm.delete.0"));
            compare(sheet.options, ["5", "7"]);
            compare(sheet.correct, [0, 1]);
            sheet.deleteOptions([1]);
            compare(sheet.options.length, 2, "one of exactly two is ignored");
            verify(child(sheet, "pollForm.done").enabled);
        }

        function test_quizNeedsARightAnswerAndHandsThemOverAscending() {
            const sheet = openSheet({ asksAnonymity: true });
            typeInto(child(sheet, "pollForm.question"), "Capital?");
            typeInto(child(sheet, "pollForm.option.0"), "Rome");
            typeInto(child(sheet, "pollForm.option.1"), "Oslo");
            mouseClick(child(sheet, "pollForm.addOption"));
            typeInto(child(sheet, "pollForm.option.2"), "Bern");
            mouseClick(child(sheet, "pollForm.multiple"));
            verify(sheet.multiple);
            mouseClick(child(sheet, "pollForm.quiz"));
            verify(!child(sheet, "pollForm.multiple").visible);
            verify(child(sheet, "pollForm.explanation").visible);
            verify(!child(sheet, "pollForm.done").enabled, "a quiz without a right answer");
            mouseClick(child(sheet, "pollForm.correct.2"));
            mouseClick(child(sheet, "pollForm.correct.0"));
            verify(child(sheet, "pollForm.done").enabled);
            typeInto(child(sheet, "pollForm.explanation"), "  \n ");
            mouseClick(child(sheet, "pollForm.anonymous"));
            clickDone(sheet);
            compare(handed.length, 1);
            compare(handed[0].quiz.correct, [0, 2]);
            verify(handed[0].quiz.explanation === undefined, "blank explanation");
            verify(handed[0].multiple === undefined, "a quiz has no multiple");
            compare(handed[0].open, true, "anonymous voting off");
        }

        function test_cancelHandsNothingOverAndReopeningStartsAfresh() {
            const sheet = openSheet();
            typeInto(child(sheet, "pollForm.question"), "Gone?");
            mouseClick(child(sheet, "pollForm.cancel"));
            tryVerify(() => !sheet.visible);
            compare(handed.length, 0);
            sheet.startPoll = {
                question: "Kept?",
                options: ["yes", "no"],
                open: true,
                votes: [0, 0],
                mine: [],
                seesResults: false
            };
            sheet.asksAnonymity = true;
            sheet.open();
            tryVerify(() => sheet.opened);
            compare(sheet.question, "Kept?");
            verify(!sheet.anonymous, "an open poll starts with anonymous voting off");
            clickDone(sheet);
            compare(handed.length, 1);
            compare(handed[0].open, true);
        }
    }
}
