import QtQuick
import QtQuick.Controls
import QtTest
import Kandro.Speech
import Kandro.Testing

// The transcript button and text area of voice notes over the centre.
Item {
    id: root
    width: 360
    height: 320

    Component {
        id: noteView
        Column {
            property var note
            spacing: 4
            padding: 8
            TranscriptButton {
                objectName: "button"
                note: parent.note
                chat: "peer-1"
            }
            TranscriptText {
                objectName: "text"
                note: parent.note
                chat: "peer-1"
            }
        }
    }

    TranscriptLanguageSheet {
        id: languageSheet
    }

    TestCase {
        name: "Transcript"
        when: windowShown

        function shoot(item, name) {
            if (TestSpeech.shots.length === 0)
                return;
            const image = grabImage(item);
            image.save(TestSpeech.shots + "/transcript-" + name + ".png");
        }

        function show(id, y) {
            const view = createTemporaryObject(noteView, root, { note: TestSpeech.makeNote(id), y: y || 0 });
            verify(view);
            tryCompare(TranscriptionCenter.languages, "available", true);
            return view;
        }

        function test_tapTranscribesAndFolds() {
            TestSpeech.answer("en-US", "Please call me back when you get home tonight");
            TestSpeech.answer("de-DE", "Bitte ruf mich an");
            TestSpeech.hold();
            const view = show("tap-note");
            const button = findChild(view, "transcript.start");
            tryCompare(button, "visible", true);
            shoot(view, "idle");
            mouseClick(button);
            compare(TranscriptionCenter.phaseOf("tap-note").kind, "recognizing");
            wait(50);
            shoot(view, "recognizing");
            mouseClick(button);  // a running job takes no tap
            TestSpeech.release();
            tryCompare(findChild(view, "transcript.text"), "visible", true);
            compare(findChild(view, "transcript.text").text, "Please call me back when you get home tonight");
            verify(findChild(view, "transcript.language").text.indexOf("English") >= 0);
            shoot(view, "done");
            waitForRendering(view);
            mouseClick(button);
            tryCompare(findChild(view, "transcript.text"), "visible", false);
            verify(TranscriptionCenter.isFoldedNote("tap-note"));
            mouseClick(button);
            tryCompare(findChild(view, "transcript.text"), "visible", true);
        }

        function test_failureOffersAnotherLanguage() {
            TestSpeech.answer("en-US", "");
            TestSpeech.answer("de-DE", "");
            const view = show("fail-note");
            const button = findChild(view, "transcript.start");
            tryCompare(button, "visible", true);
            mouseClick(button);
            const failure = findChild(view, "transcript.failure");
            tryCompare(failure, "visible", true);
            compare(failure.text, "The recording could not be recognized.");
            const language = findChild(view, "transcript.language");
            verify(language.visible);
            verify(language.text.indexOf("Recognize in Another Language") >= 0);
            shoot(view, "failed");
        }

        function test_downloadingShowsThePercentage() {
            TestSpeech.answer("en-US", "Fetched first");
            TestSpeech.answer("de-DE", "Zuerst geholt");
            TestSpeech.hold(0.37);
            const view = show("fetch-note");
            const button = findChild(view, "transcript.start");
            tryCompare(button, "visible", true);
            mouseClick(button);
            const downloading = findChild(view, "transcript.downloading");
            tryCompare(downloading, "visible", true);
            compare(downloading.text, "Downloading the language: 37%");
            shoot(view, "downloading");
            mouseClick(button);
            TestSpeech.release();
            tryCompare(findChild(view, "transcript.text"), "visible", true);
            verify(!downloading.visible);
        }

        function test_consentIsAskedOnlyUnderItsNote() {
            TestSpeech.needConsent("en-US");
            const asking = show("consent-note");
            const other = show("quiet-note", 160);
            const button = findChild(asking, "transcript.start");
            tryCompare(button, "visible", true);
            mouseClick(button);
            const alert = findChild(asking, "transcript.consent");
            tryCompare(alert, "visible", true);
            verify(!findChild(other, "transcript.consent").visible);
            compare(TranscriptionCenter.phaseOf("consent-note").kind, "none");
            alert.reject();  // "Not Now"
            tryCompare(alert, "visible", false);
            compare(Object.keys(TranscriptionCenter.pending).length, 0);
            compare(TranscriptionCenter.phaseOf("consent-note").kind, "none");
            verify(button.visible);
        }

        function test_anAddedLanguageJoinsTheListAndTranscribesTheNote() {
            TestSpeech.answer("en-US", "");
            TestSpeech.answer("de-DE", "");
            TestSpeech.answer("fr-FR", "Rappelle-moi ce soir");
            const view = show("add-note");
            const button = findChild(view, "transcript.start");
            tryCompare(button, "visible", true);
            mouseClick(button);
            const language = findChild(view, "transcript.language");
            tryCompare(language, "visible", true);
            mouseClick(language);
            const chooser = findChild(view, "transcript.chooser");
            tryCompare(chooser, "opened", true);
            const add = findChild(chooser, "transcript.addLanguage");
            verify(add.visible);  // no language limit
            add.triggered();
            compare(TranscriptionCenter.addingLanguageFor.fileId, "add-note");
            const sheet = findChild(languageSheet, "addLanguage.sheet");
            tryCompare(sheet, "opened", true);
            compare(sheet.visibleChoices, ["en-GB", "fr-FR", "is-IS", "es-ES"]);
            sheet.picked("fr-FR");
            sheet.close();
            tryCompare(sheet, "opened", false);
            compare(Object.keys(TranscriptionCenter.addingLanguageFor).length, 0);
            compare(TranscriptionCenter.languages.list, ["en-US", "de-DE", "fr-FR"]);
            tryCompare(findChild(view, "transcript.text"), "visible", true);
            compare(findChild(view, "transcript.text").text, "Rappelle-moi ce soir");
            verify(findChild(view, "transcript.language").text.indexOf("French") >= 0);
            TranscriptionCenter.languages.setList(["en-US", "de-DE"]);
        }

        // As when a list hands the note's row to another message: the text
        // saved for the other note shows.
        function test_aViewHandedAnotherNoteShowsItsSavedTranscript() {
            const view = show("first-note");
            TestSpeech.saveTranscript("kept-note", "Saved before the restart", "en-US");
            view.note = TestSpeech.makeNote("kept-note");
            const text = findChild(view, "transcript.text");
            tryCompare(text, "visible", true);
            compare(text.text, "Saved before the restart");
            compare(TranscriptionCenter.phaseOf("kept-note").kind, "done");
        }

        function test_missingRecordingHasNoButton() {
            const view = createTemporaryObject(noteView, root, {
                note: { fileId: "gone", type: "voice", localPath: "/nonexistent/gone.ogg" }
            });
            tryCompare(TranscriptionCenter.languages, "available", true);
            verify(!findChild(view, "transcript.start").visible);
        }
    }
}
