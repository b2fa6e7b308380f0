pragma ComponentBehavior: Bound
import QtQuick
import Kandro.Speech

// The add-language sheet over a chat, open while the centre names a note in
// `addingLanguageFor`: the picked language joins the list and the note is
// transcribed in it. Closing the sheet clears the request. The sheet is made
// at the first request and kept.
Item {
    id: host

    property QtObject center: TranscriptionCenter
    readonly property bool requested: (center.addingLanguageFor.fileId || "") !== ""
    property AddLanguageSheet sheet: null

    onRequestedChanged: {
        if (requested) {
            if (sheet === null)
                sheet = sheetComponent.createObject(host) as AddLanguageSheet;
            sheet.open();
        } else if (sheet !== null) {
            sheet.close();
        }
    }

    Component {
        id: sheetComponent
        AddLanguageSheet {
            choices: host.requested ? host.center.languages.addable() : []
            onPicked: identifier => host.center.addLanguageFor(host.center.addingLanguageFor, identifier)
            onClosed: host.center.addingLanguageFor = ({})
        }
    }
}
