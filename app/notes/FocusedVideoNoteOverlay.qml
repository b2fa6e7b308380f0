import QtQuick
import Kandro.Notes

// The chat screen's layer for the enlarged video note: empty while
// `noteFocus` names no note, else a `VideoNoteFocusView` made for that
// note. Every way out (the note closed, another note opened) drops the
// view, so each note starts with a fresh playback and no drag.
Loader {
    id: overlay

    property VideoNoteFocus noteFocus
    property NoteServices notes

    objectName: "videoNote.focusOverlay"
    active: false
    sourceComponent: VideoNoteFocusView {
        width: overlay.width
        height: overlay.height
        noteFocus: overlay.noteFocus
        notes: overlay.notes
    }

    function follow() {
        active = false;
        active = noteFocus !== null && noteFocus.focusedId.length > 0;
    }
    Component.onCompleted: follow()
    onNoteFocusChanged: follow()
    Connections {
        target: overlay.noteFocus
        function onFocusChanged() {
            overlay.follow();
        }
    }
}
