pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import Kandro.ChatDetail
import Kandro.Library

// The crop sheet of a composer's draft pictures. The composer binds `files`
// to its draft list, calls `request(entry)` with one entry of it (for
// example from its strip's crop action) and keeps the list `filesEdited`
// hands back. The sheet opens once the picture is decoded; videos and files
// that are no picture open nothing. Closing it by any way other than "Done"
// changes nothing.
Popup {
    id: sheet

    property alias files: cropping.files
    readonly property alias cropping: cropping
    readonly property alias view: view

    signal filesEdited(var files)

    function request(entry) {
        cropping.request(entry);
    }

    objectName: "postCrop.sheet"
    parent: Overlay.overlay
    anchors.centerIn: parent
    modal: true
    padding: 0
    width: Math.max(720, Math.min(900, parent ? parent.width : 900))
    height: Math.max(540, Math.min(680, parent ? parent.height : 680))
    closePolicy: Popup.CloseOnEscape
    onClosed: cropping.cancelCrop()

    PostCropping {
        id: cropping
        onFilesEdited: files => sheet.filesEdited(files)
        onCroppingChanged: presenting ? sheet.open() : sheet.close()
    }

    contentItem: PostPhotoCropView {
        id: view
        image: cropping.image
        onCropped: path => cropping.applyCropResult(path, cropping.targetId)
        onCancelled: cropping.cancelCrop()
    }
}
