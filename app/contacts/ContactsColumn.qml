import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Kandro.Contacts
import Kandro.Ui

// The contacts tab: the contact list, with a contact's card pushed over it,
// and the add/edit sheet opened from either.
PageStack {
    id: column

    property QtObject appViewModel: null
    property QtObject chatViewModel: null
    // The signed-in surface the card's report row sends with.
    property QtObject reportSurface: null
    // Whether the card's call tiles are offered.
    property bool canCall: false
    // A card's audio or video tile (see `ContactDetailView`).
    signal callRequested(string peerId, string roomId, string kind)
    // An address-book file the editor's import reads without asking (tests).
    property string addressBookFile: ""

    objectName: "column.contacts"

    function openEditor(contactId, hasPrefill, prefill) {
        editorSheet.open();
        if (contactId.length > 0)
            editorScreen.item.startEdit(contactId);
        else
            editorScreen.item.startAdd(hasPrefill, prefill);
    }

    initialItem: ContactsListView {
        appViewModel: column.appViewModel
        chatViewModel: column.chatViewModel
        onContactChosen: contactId => column.push(cardComponent, {
            contactId: contactId
        })
        onAddRequested: (hasPrefill, prefill) => column.openEditor("", hasPrefill, prefill)
        onEditRequested: contactId => column.openEditor(contactId, false, "")
    }

    Component {
        id: cardComponent
        ContactDetailView {
            id: card
            appViewModel: column.appViewModel
            chatViewModel: column.chatViewModel
            reportSurface: column.reportSurface
            canCall: column.canCall
            onCallRequested: (peerId, roomId, kind) => column.callRequested(peerId, roomId, kind)
            onBackRequested: column.pop()
            onEditRequested: contactId => column.openEditor(contactId, false, "")
            // A contact deleted elsewhere takes its card with it.
            Connections {
                target: card.model
                function onChanged() {
                    if (!card.model.exists && column.depth > 1)
                        column.pop();
                }
            }
        }
    }

    LargeSheet {
        id: editorSheet
        objectName: "sheet.contactEditor"
        padding: 0
        implicitWidth: 560
        implicitHeight: 680
        width: Math.min(560, parent ? parent.width - 40 : 560)
        height: Math.min(680, parent ? parent.height - 40 : 680)
        closePolicy: Popup.CloseOnEscape
        onClosed: {
            if (editorScreen.item)
                editorScreen.item.disappear();
        }
        contentItem: Loader {
            id: editorScreen
            sourceComponent: AddEditContactView {
                appViewModel: column.appViewModel
                chatViewModel: column.chatViewModel
                addressBookFile: column.addressBookFile
                onDismissed: editorSheet.close()
            }
        }
    }
}
