import QtQuick
import QtQuick.Controls
import QtTest
import Kandro.Speech
import Kandro.Testing

// The voice-to-text page and its add-language sheet.
Item {
    id: root
    width: 420
    height: 560

    Component {
        id: pageComponent
        VoiceToTextSettingsView {
            anchors.fill: parent
        }
    }

    TestCase {
        name: "VoiceToText"
        when: windowShown

        function shoot(item, name) {
            if (TestSpeech.shots.length === 0)
                return;
            const image = grabImage(item);
            image.save(TestSpeech.shots + "/voice-to-text-" + name + ".png");
        }

        function test_languagesReadinessAndDownload() {
            TranscriptionCenter.languages.setList(["en-US", "de-DE"]);
            const page = createTemporaryObject(pageComponent, root);
            const german = findChild(page, "voiceToText.language.de-DE");
            tryVerify(() => findChild(german, "voiceToText.download").visible);
            const english = findChild(page, "voiceToText.language.en-US");
            tryVerify(() => findChild(english, "voiceToText.ready").visible);
            compare(findChild(english, "voiceToText.ready").text, "Ready");
            verify(findChild(page, "voiceToText.check").enabled);
            shoot(page, "page");
            // The download fails at once: the row comes back to its button.
            mouseClick(findChild(german, "voiceToText.download"));
            tryVerify(() => Object.keys(TranscriptionCenter.languages.downloads).length === 0);
            tryVerify(() => findChild(german, "voiceToText.download").visible);
        }

        function test_emptyListDisablesTheCheck() {
            TranscriptionCenter.languages.setList([]);
            const page = createTemporaryObject(pageComponent, root);
            const check = findChild(page, "voiceToText.check");
            tryCompare(check, "enabled", false);
            shoot(page, "empty");
            TranscriptionCenter.languages.setList(["en-US", "de-DE"]);
            tryCompare(check, "enabled", true);
        }

        SignalSpy {
            id: languagesSpy
            target: TranscriptionCenter.languages
            signalName: "listChanged"
        }

        // The page over `list` once the centre has its languages and their
        // readiness, so that no row changes its height under a drag.
        function pageOver(list) {
            TranscriptionCenter.languages.setList(list);
            const page = createTemporaryObject(pageComponent, root);
            tryVerify(() => TranscriptionCenter.languages.supported.length > 0);
            tryVerify(() => list.every(l => TranscriptionCenter.languages.readiness[l] !== undefined));
            waitForRendering(page);
            return page;
        }

        function rowOf(page, language) {
            return findChild(page, "voiceToText.language." + language);
        }

        // Presses the row's handle, moves the pointer by each of `moves` in
        // turn (page coordinates, from the press), runs `whileHeld` and lets
        // go.
        function dragHandle(page, row, moves, whileHeld) {
            const handle = findChild(row, "voiceToText.handle");
            const start = handle.mapToItem(page, handle.width / 2, handle.height / 2);
            mousePress(page, start.x, start.y);
            for (const dy of moves)
                mouseMove(page, start.x, start.y + dy);
            if (whileHeld)
                whileHeld();
            mouseRelease(page, start.x, start.y + moves[moves.length - 1]);
        }

        // How far to drag `source` so that its middle passes the middle of
        // `target` by a few points.
        function offsetOnto(source, target) {
            const dy = (target.y + target.height / 2) - (source.y + source.height / 2);
            return dy + (dy < 0 ? -3 : 3);
        }

        function test_dragMovesTheRow_data() {
            return [
                { tag: "second above the first", list: ["en-US", "de-DE"], from: 1, onto: 0, result: ["de-DE", "en-US"] },
                { tag: "first below the last", list: ["en-US", "de-DE", "fr-FR"], from: 0, onto: 2, result: ["de-DE", "fr-FR", "en-US"] },
                { tag: "first one place down", list: ["en-US", "de-DE", "fr-FR"], from: 0, onto: 1, result: ["de-DE", "en-US", "fr-FR"] },
                { tag: "last to the top", list: ["en-US", "de-DE", "fr-FR"], from: 2, onto: 0, result: ["fr-FR", "en-US", "de-DE"] },
                { tag: "beyond the list's end", list: ["en-US", "de-DE", "fr-FR"], from: 1, onto: 2, past: 300, result: ["en-US", "fr-FR", "de-DE"] },
            ];
        }

        function test_dragMovesTheRow(data) {
            const page = pageOver(data.list);
            const source = rowOf(page, data.list[data.from]);
            const target = rowOf(page, data.list[data.onto]);
            const dy = offsetOnto(source, target) + (data.past || 0);
            languagesSpy.clear();
            dragHandle(page, source, [dy / 2, dy], () => {
                // The row passed over makes room for the dragged one.
                tryCompare(target.transform[0], "y", data.from < data.onto ? -source.height : source.height);
                compare(TranscriptionCenter.languages.list, data.list);
                shoot(page, "dragging-" + data.from + "-" + data.onto);
            });
            compare(TranscriptionCenter.languages.list, data.result);
            compare(languagesSpy.count, 1);
            shoot(page, "dragged-" + data.from + "-" + data.onto);
        }

        function test_dragEndingWhereItStartedChangesNothing() {
            const page = pageOver(["en-US", "de-DE", "fr-FR"]);
            const second = rowOf(page, "de-DE");
            languagesSpy.clear();
            // Over the first row, over the last, and back.
            const up = offsetOnto(second, rowOf(page, "en-US"));
            const down = offsetOnto(second, rowOf(page, "fr-FR"));
            dragHandle(page, second, [up / 2, up, 0, down, 2]);
            compare(TranscriptionCenter.languages.list, ["en-US", "de-DE", "fr-FR"]);
            compare(languagesSpy.count, 0);
            // While dragged the row lies over the others; dropped back it
            // sits in its place again.
            tryCompare(second.transform[0], "y", 0);
            compare(page.dragFrom, -1);
        }

        function test_arrowsOnTheHandleMoveTheRow() {
            const page = pageOver(["en-US", "de-DE"]);
            findChild(rowOf(page, "de-DE"), "voiceToText.handle").forceActiveFocus();
            keyClick(Qt.Key_Up);
            compare(TranscriptionCenter.languages.list, ["de-DE", "en-US"]);
            // The moved row keeps the focus, so it can go on moving.
            const handle = findChild(rowOf(page, "de-DE"), "voiceToText.handle");
            verify(handle.activeFocus);
            languagesSpy.clear();
            keyClick(Qt.Key_Up);
            compare(languagesSpy.count, 0);
            keyClick(Qt.Key_Down);
            compare(TranscriptionCenter.languages.list, ["en-US", "de-DE"]);
            keyClick(Qt.Key_Down);
            compare(TranscriptionCenter.languages.list, ["en-US", "de-DE"]);
        }

        function test_addLanguageSheetListsTheOthersSortedAndAddsLast() {
            TranscriptionCenter.languages.setList(["en-US", "de-DE"]);
            const page = createTemporaryObject(pageComponent, root);
            mouseClick(findChild(page, "voiceToText.add"));
            const sheet = findChild(page, "addLanguage.sheet");
            tryCompare(sheet, "opened", true);
            tryCompare(sheet, "visibleChoices", ["en-GB", "fr-FR", "is-IS", "es-ES"]);
            shoot(page, "add-language");
            sheet.query = "  FRENCH ";
            compare(sheet.visibleChoices, ["fr-FR"]);
            sheet.query = "fr-FR";
            compare(sheet.visibleChoices, []);
            sheet.query = "";
            // Pressing a row adds it last and closes the sheet.
            const row = findChild(sheet.contentItem, "addLanguage.row.fr-FR");
            verify(row);
            mouseClick(row);
            compare(TranscriptionCenter.languages.list, ["en-US", "de-DE", "fr-FR"]);
            tryCompare(sheet, "visible", false);
            TranscriptionCenter.languages.setList(["en-US", "de-DE"]);
        }

        // From the search field, Tab goes to the list of languages, Down to
        // the next one and Return adds it, as a click does.
        function test_addLanguageByKeyboard() {
            TranscriptionCenter.languages.setList(["en-US", "de-DE"]);
            const page = createTemporaryObject(pageComponent, root);
            mouseClick(findChild(page, "voiceToText.add"));
            const sheet = findChild(page, "addLanguage.sheet");
            tryCompare(sheet, "opened", true);
            tryCompare(sheet, "visibleChoices", ["en-GB", "fr-FR", "is-IS", "es-ES"]);
            const focused = () => root.Window.activeFocusItem;
            findChild(sheet.contentItem, "addLanguage.search").forceActiveFocus(Qt.TabFocusReason);
            keyClick(Qt.Key_Tab);
            compare(focused(), findChild(sheet.contentItem, "addLanguage.row.en-GB"));
            keyClick(Qt.Key_Down);
            compare(focused(), findChild(sheet.contentItem, "addLanguage.row.fr-FR"));
            keyClick(Qt.Key_Return);
            compare(TranscriptionCenter.languages.list, ["en-US", "de-DE", "fr-FR"]);
            tryCompare(sheet, "visible", false);
            TranscriptionCenter.languages.setList(["en-US", "de-DE"]);
        }

        // An empty sheet says why it is empty.
        function test_anEmptySheetSaysWhy_data() {
            return [
                { tag: "every language taken", choices: [], query: "", text: "Every language this device recognizes is already in your list." },
                { tag: "no match", choices: ["fr-FR"], query: "klingon", text: "No Results" },
                { tag: "a match", choices: ["fr-FR"], query: "fr", text: "" }
            ];
        }
        function test_anEmptySheetSaysWhy(data) {
            const sheet = createTemporaryObject(sheetComponent, root, { choices: data.choices });
            sheet.open();
            tryCompare(sheet, "opened", true);
            sheet.query = data.query;
            const empty = findChild(sheet.contentItem, "addLanguage.empty");
            compare(empty.visible, data.text !== "");
            if (data.text !== "")
                compare(empty.text, data.text);
            sheet.close();
        }
    }

    Component {
        id: sheetComponent
        AddLanguageSheet {}
    }
}
