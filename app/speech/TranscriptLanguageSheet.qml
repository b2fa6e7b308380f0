pragma ComponentBehavior: Bound
import QtQuick
import Kandro.Speech

// The add-language sheet over a chat, open while the centre names a note in
// `addingLanguageFor`: the picked language joins the list and the note is
// transcribed in it. Closing the sheet clears the request.
Item {
    id: host

    property QtObject center: TranscriptionCenter
    readonly property bool requested: (center.addingLanguageFor.fileId || "") !== ""

    onRequestedChanged: {
        if (requested)
            sheet.open();
        else
            sheet.close();
    }

    AddLanguageSheet {
        id: sheet
        choices: host.requested ? host.center.languages.addable() : []
        onPicked: identifier => host.center.addLanguageFor(host.center.addingLanguageFor, identifier)
        onClosed: host.center.addingLanguageFor = ({})
    }
}
