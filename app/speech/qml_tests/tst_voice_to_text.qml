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
            TranscriptionCenter.setLanguageList(["en-US", "de-DE"]);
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
            tryVerify(() => Object.keys(TranscriptionCenter.downloads).length === 0);
            tryVerify(() => findChild(german, "voiceToText.download").visible);
        }

        function test_emptyListDisablesTheCheck() {
            TranscriptionCenter.setLanguageList([]);
            const page = createTemporaryObject(pageComponent, root);
            const check = findChild(page, "voiceToText.check");
            tryCompare(check, "enabled", false);
            shoot(page, "empty");
            TranscriptionCenter.setLanguageList(["en-US", "de-DE"]);
            tryCompare(check, "enabled", true);
        }

        function test_addLanguageSheetListsTheOthersSortedAndAddsLast() {
            TranscriptionCenter.setLanguageList(["en-US", "de-DE"]);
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
            sheet.picked("fr-FR");
            compare(TranscriptionCenter.languages, ["en-US", "de-DE", "fr-FR"]);
            sheet.close();
            TranscriptionCenter.setLanguageList(["en-US", "de-DE"]);
        }
    }
}
