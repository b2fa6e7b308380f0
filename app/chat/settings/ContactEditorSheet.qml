import QtQuick
import QtQuick.Controls
import Kandro.Contacts
import Kandro.Ui

// The add/edit-contact editor over a chat, fresh each time it opens: it edits
// the stored contact `contactId` when there is one, else adds `peerId` with
// the Kandro ID filled in and locked.
LargeSheet {
    id: sheet

    property QtObject appViewModel: null
    property QtObject chatViewModel: null
    property string peerId
    property string contactId
    // The editor while the sheet is up, else null.
    readonly property alias editor: editorLoader.item

    padding: 0
    implicitWidth: 560
    implicitHeight: 680
    closePolicy: Popup.CloseOnEscape

    onAboutToShow: editorLoader.active = true
    onClosed: {
        if (editorLoader.item)
            editorLoader.item.disappear();
        Qt.callLater(() => {
            if (!sheet.visible)
                editorLoader.active = false;
        });
    }

    contentItem: Loader {
        id: editorLoader
        active: false
        sourceComponent: Component {
            AddEditContactView {}
        }
        onLoaded: {
            item.appViewModel = sheet.appViewModel;
            item.chatViewModel = sheet.chatViewModel;
            // A link to a contact that is no longer stored adds the peer.
            if (sheet.contactId === "" || !item.startEdit(sheet.contactId))
                item.startAdd(true, sheet.peerId);
        }
        Connections {
            target: editorLoader.item
            ignoreUnknownSignals: true
            function onDismissed() {
                sheet.close();
            }
        }
    }
}
