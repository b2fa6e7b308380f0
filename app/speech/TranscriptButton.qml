pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import Kandro.Ui
import Kandro.Speech

// The small button beside a voice or video note that starts its
// transcription, shows that one runs, and folds the finished transcript.
// When shown it prepares the centre and restores a transcript saved
// earlier, also while the button itself is hidden.
Item {
    id: button

    // The note's media record: fileId, type, localPath, isOutgoing.
    property var note: ({})
    property string chat
    property QtObject center: TranscriptionCenter

    readonly property var phase: (center.revision, center.phaseOf(note.fileId || ""))
    readonly property bool folded: (center.revision, center.isFoldedNote(note.fileId || ""))
    readonly property bool shown: center.languages.available && center.hasRecording(note)
    readonly property bool busy: phase.kind === "downloading" || phase.kind === "recognizing"

    readonly property string noteId: note.fileId || ""
    // The note the centre was last prepared for; null before the first.
    property var preparedId: null

    function prepare() {
        if (preparedId === noteId)
            return;
        preparedId = noteId;
        center.prepareNote(note);
    }

    objectName: "transcript.button." + noteId
    implicitWidth: 34
    implicitHeight: 24

    Component.onCompleted: prepare()
    // A button handed another note (a message row shown again for another
    // message) prepares for that one.
    onNoteIdChanged: prepare()

    Rectangle {
        objectName: "transcript.start"
        anchors.fill: parent
        visible: button.shown
        radius: 7
        color: Qt.rgba(AppPalette.blue.r, AppPalette.blue.g, AppPalette.blue.b, 0.16)

        Accessible.role: Accessible.Button
        Accessible.name: qsTr("Transcribe")

        Row {
            anchors.centerIn: parent
            spacing: 1
            visible: button.phase.kind === "none" || button.phase.kind === "failed"
            Text {
                anchors.verticalCenter: parent.verticalCenter
                text: "\u223F"
                font.pixelSize: 10
                font.bold: true
                color: AppPalette.blue
            }
            Text {
                anchors.verticalCenter: parent.verticalCenter
                text: "A"
                font.pixelSize: 13
                font.bold: true
                color: AppPalette.blue
            }
        }
        BusyIndicator {
            anchors.centerIn: parent
            width: 18
            height: 18
            visible: button.busy
            running: visible
        }
        Text {
            anchors.centerIn: parent
            visible: button.phase.kind === "done"
            text: button.folded ? "\u2304" : "\u2303"
            font.pixelSize: 12
            font.bold: true
            color: AppPalette.blue
        }
        // A mouse area, not a handler: the tap must not reach the note below.
        MouseArea {
            anchors.fill: parent
            onClicked: {
                const kind = button.phase.kind;
                if (kind === "none" || kind === "failed")
                    button.center.transcribeNote(button.note, button.chat, "");
                else if (kind === "done")
                    button.center.toggleFoldNote(button.note.fileId);
            }
        }
    }
}
