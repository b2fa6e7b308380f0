import QtQuick
import QtQuick.Controls
import Kandro.Ui
import Kandro.Speech

// The text area under a voice or video note: the download's percentage, the
// transcript with its language, or the failure with a way to try another
// language; the language chooser and the consent question of this note.
Column {
    id: area

    property var note: ({})
    property string chat
    property QtObject center: TranscriptionCenter
    property bool choosingLanguage: false

    readonly property string fileId: note.fileId || ""
    readonly property var phase: (center.revision, center.phaseOf(fileId))
    readonly property bool folded: (center.revision, center.isFoldedNote(fileId))
    readonly property bool asksConsent: (center.pending.fileId || "") !== "" && center.pending.fileId === fileId

    // Before the area shows another note: an open language chooser closes.
    function reset() {
        chooser.close();
        choosingLanguage = false;
    }

    objectName: "transcript.area." + fileId
    spacing: 3
    width: Math.min(implicitWidth, 300)

    Label {
        objectName: "transcript.downloading"
        visible: area.phase.kind === "downloading"
        text: qsTr("Downloading the language: %1%").arg(area.phase.percent === undefined ? 0 : area.phase.percent)
        font.pointSize: 8
        color: AppPalette.secondaryText
    }
    TextEdit {
        objectName: "transcript.text"
        visible: area.phase.kind === "done" && !area.folded
        width: Math.min(implicitWidth, 300)
        text: area.phase.kind === "done" ? area.phase.text : ""
        textFormat: TextEdit.PlainText
        wrapMode: TextEdit.Wrap
        readOnly: true
        selectByMouse: true
        font.pointSize: 10
        color: AppPalette.dark ? "white" : "black"
    }
    Label {
        objectName: "transcript.failure"
        visible: area.phase.kind === "failed"
        width: Math.min(implicitWidth, 300)
        text: area.phase.kind === "failed" ? area.phase.message : ""
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        font.pointSize: 8
        color: AppPalette.secondaryText
    }
    Label {
        objectName: "transcript.language"
        visible: area.phase.kind === "failed" || (area.phase.kind === "done" && !area.folded)
        text: "\u{1F310} " + (area.phase.kind === "done" ? SpeechNames.languageName(area.phase.language) : qsTr("Recognize in Another Language"))
        textFormat: Text.PlainText
        font.pointSize: 8
        color: AppPalette.blue
        Accessible.role: Accessible.Button
        TapHandler {
            onTapped: {
                area.choosingLanguage = true;
                chooser.popup();
            }
        }
    }

    Menu {
        id: chooser
        objectName: "transcript.chooser"
        title: qsTr("Recognize in Another Language")
        onClosed: area.choosingLanguage = false

        Repeater {
            model: area.choosingLanguage ? area.center.languages.list : []
            delegate: MenuItem {
                required property string modelData
                text: SpeechNames.languageName(modelData)
                onTriggered: area.center.transcribeNote(area.note, area.chat, modelData)
            }
        }
        MenuItem {
            objectName: "transcript.addLanguage"
            text: qsTr("Add Language\u2026")
            visible: area.center.languages.limit < 0 || area.center.languages.list.length < area.center.languages.limit
            height: visible ? implicitHeight : 0
            onTriggered: {
                const request = Object.assign({}, area.note);
                request.chat = area.chat;
                area.center.addingLanguageFor = request;
            }
        }
        MenuItem {
            text: qsTr("Cancel")
        }
    }

    Dialog {
        objectName: "transcript.consent"
        parent: Overlay.overlay
        anchors.centerIn: parent
        modal: true
        visible: area.asksConsent
        title: qsTr("Send the recording to Apple?")
        Label {
            width: 320
            wrapMode: Text.Wrap
            text: qsTr("On this version of the system speech is recognized by Apple's servers: the recording will be sent to Apple. Kandro's server takes no part.")
        }
        footer: DialogButtonBox {
            Button {
                text: qsTr("Send")
                DialogButtonBox.buttonRole: DialogButtonBox.AcceptRole
            }
            Button {
                text: qsTr("Not Now")
                DialogButtonBox.buttonRole: DialogButtonBox.RejectRole
            }
        }
        onAccepted: area.center.grantConsentNow()
        onRejected: area.center.declineConsent()
        onClosed: {
            if (area.asksConsent)
                area.center.declineConsent();
        }
    }
}
