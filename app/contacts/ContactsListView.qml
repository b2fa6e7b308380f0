import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Kandro.Account
import Kandro.Contacts
import Kandro.Profile
import Kandro.Ui

// The contact book: a search field, then the empty state, "No Results" or
// the list of contacts with the service's other users under "Also on
// Kandro". A row opens the card; its menu edits or deletes (after asking);
// "+" adds; an "Also on Kandro" row adds that user. As a picker (`picker`)
// every row, an "Also on Kandro" one included, hands its Kandro ID to
// `contactPicked` instead, without menus and without "+".
Page {
    id: view

    property var appViewModel: null
    property var chatViewModel: null
    readonly property alias model: contacts
    property bool picker: false

    signal contactChosen(string contactId)
    signal contactPicked(string kandroId)
    signal addRequested(bool hasPrefill, string prefill)
    signal editRequested(string contactId)

    objectName: "contacts.list"
    padding: 0

    ContactListModel {
        id: contacts
        services: ContactsServices
        appViewModel: view.appViewModel
        chatViewModel: view.chatViewModel
    }

    property string contactToDelete: ""

    header: ColumnLayout {
        spacing: 0
        RowLayout {
            Layout.fillWidth: true
            ColumnHeader {
                Layout.fillWidth: true
                title: qsTr("Contacts")
            }
            ToolButton {
                objectName: "contacts.add"
                Accessible.name: qsTr("New Contact")
                Accessible.description: AccessibleIds.of(objectName)
                visible: !view.picker
                Layout.rightMargin: 8
                contentItem: SymbolImage {
                    name: "plus"
                    color: AppPalette.blue
                }
                onClicked: view.addRequested(false, "")
                ToolTip.visible: hovered
                ToolTip.text: qsTr("New Contact")
            }
        }
        TextField {
            objectName: "contacts.search"
            Layout.fillWidth: true
            Layout.leftMargin: 12
            Layout.rightMargin: 12
            Layout.bottomMargin: 6
            placeholderText: qsTr("Search contacts")
            Accessible.name: placeholderText
            inputMethodHints: Qt.ImhNoPredictiveText
            text: contacts.searchText
            onTextEdited: contacts.searchText = text
        }
    }

    // The empty contact book.
    ColumnLayout {
        objectName: "contacts.empty"
        anchors.centerIn: parent
        visible: contacts.content === ContactListModel.Empty
        spacing: 12
        SymbolImage {
            Layout.alignment: Qt.AlignHCenter
            name: "person.2"
            color: AppPalette.secondaryText
            pointSize: 30
        }
        Label {
            Layout.alignment: Qt.AlignHCenter
            text: qsTr("No contacts yet")
            font.bold: true
            color: AppPalette.secondaryText
        }
        Label {
            Layout.alignment: Qt.AlignHCenter
            text: qsTr("Click + to add your first contact")
            color: AppPalette.secondaryText
        }
    }

    ColumnLayout {
        objectName: "contacts.noResults"
        anchors.centerIn: parent
        width: parent.width - 40
        visible: contacts.content === ContactListModel.NoResults
        spacing: 8
        SymbolImage {
            Layout.alignment: Qt.AlignHCenter
            name: "magnifyingglass"
            color: AppPalette.secondaryText
            pointSize: 30
        }
        Label {
            Layout.alignment: Qt.AlignHCenter
            text: qsTr("No Results")
            font.bold: true
            font.pointSize: 15
        }
        Label {
            Layout.fillWidth: true
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            text: qsTr("No contacts matching \"%1\"").arg(contacts.searchText)
            color: AppPalette.secondaryText
        }
    }

    ListView {
        id: list
        objectName: "contacts.rows"
        anchors.fill: parent
        visible: contacts.content === ContactListModel.List
        clip: true
        // A list of its own to assistive technology, so that a point outside it
        // never finds a row it scrolled out of sight.
        Accessible.role: Accessible.List
        Accessible.name: qsTr("Contacts")
        model: contacts
        // One stop of Tab (see ListRow); the Menu key opens a row's menu.
        activeFocusOnTab: true
        keyNavigationEnabled: true
        delegate: ListRow {
            id: rowDelegate
            required property string contactId
            required property string kandroId
            required property string title
            required property string initial
            required property bool fromAddressBook
            objectName: "contacts.row." + kandroId
            width: ListView.view.width
            contentItem: ContactRow {
                title: rowDelegate.title
                kandroId: rowDelegate.kandroId
                initial: rowDelegate.initial
                fromAddressBook: rowDelegate.fromAddressBook
            }
            onClicked: view.picker ? view.contactPicked(kandroId) : view.contactChosen(contactId)
            TapHandler {
                id: menuTap
                enabled: !view.picker
                acceptedButtons: Qt.RightButton
                onTapped: rowMenu.popup()
            }
            Keys.onMenuPressed: {
                if (menuTap.enabled)
                    rowMenu.popup(rowDelegate, 0, rowDelegate.height);
            }
            Menu {
                id: rowMenu
                MenuItem {
                    text: qsTr("Edit")
                    onTriggered: view.editRequested(rowDelegate.contactId)
                }
                MenuItem {
                    text: qsTr("Delete")
                    onTriggered: {
                        view.contactToDelete = rowDelegate.contactId;
                        deleteAlert.open();
                    }
                }
            }
        }
        // A Column, not a ColumnLayout: the found people come and go with the
        // search, and a Quick layout would arrange a removed row again, already
        // deleted, when the list moves its footer before the layout's polish.
        footer: Column {
            id: found
            width: ListView.view.width
            visible: contacts.alsoOnKandro.length > 0
            Label {
                objectName: "contacts.alsoOnKandro"
                leftPadding: 16
                topPadding: 14
                bottomPadding: 4
                text: qsTr("Also on Kandro")
                font.bold: true
                color: AppPalette.secondaryText
            }
            Repeater {
                model: contacts.alsoOnKandro
                delegate: ItemDelegate {
                    id: foundRow
                    required property string modelData
                    objectName: "contacts.found." + modelData
                    width: found.width
                    contentItem: PeerSearchRow {
                        username: foundRow.modelData
                        trailing: view.picker ? "" : qsTr("Add")
                    }
                    onClicked: view.picker ? view.contactPicked(modelData) : view.addRequested(true, modelData)
                }
            }
        }
    }

    Dialog {
        id: deleteAlert
        objectName: "contacts.deleteAlert"
        parent: Overlay.overlay
        anchors.centerIn: parent
        modal: true
        title: qsTr("Delete Contact")
        Label {
            text: qsTr("Are you sure you want to delete this contact?")
        }
        footer: DialogButtonBox {
            Button {
                text: qsTr("Cancel")
                DialogButtonBox.buttonRole: DialogButtonBox.RejectRole
            }
            Button {
                objectName: "contacts.deleteAlert.delete"
                text: qsTr("Delete")
                DialogButtonBox.buttonRole: DialogButtonBox.AcceptRole
            }
        }
        onAccepted: contacts.deleteContact(view.contactToDelete)
    }
}
