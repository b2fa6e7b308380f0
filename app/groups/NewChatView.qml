import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Kandro.Account
import Kandro.ChatList
import Kandro.Contacts
import Kandro.Groups
import Kandro.Library
import Kandro.Profile
import Kandro.Ui

// The new-chat sheet's screen: the Kandro ID field with its format note, the
// contacts that match what was typed, the other people the service found,
// the way to the contact list, and any error; "Cancel" and "Create" in the
// toolbar. Create makes or finds the chat, closes the sheet and shows it.
// The opener frames the screen in a sheet, closes it on `dismissed` and
// calls `disappear()` once it has gone, however it was closed.
Page {
    id: view

    // The real app state and chat view model (see NewChatModel).
    property var appViewModel: null
    property var chatViewModel: null
    // Whether the contact screens are linked in (the root sets it); without
    // them the "Select from Contacts" button stays disabled.
    property bool contactsScreenAvailable: false
    // The tint behind a contact's initial.
    readonly property color contactTint: "#34C759"
    readonly property alias model: newChat

    // The dismiss action: the sheet should close.
    signal dismissed

    function disappear() {
        newChat.disappear();
    }

    objectName: "newChat"
    padding: 0

    NewChatModel {
        id: newChat
        appViewModel: view.appViewModel
        chatViewModel: view.chatViewModel
        onDismissRequested: view.dismissed()
    }

    component SectionHeader: Label {
        Layout.fillWidth: true
        Layout.topMargin: 14
        Layout.leftMargin: 4
        font.bold: true
        color: AppPalette.secondaryText
    }

    // One grouped block of the form.
    component FormSection: Rectangle {
        default property alias content: inner.data
        Layout.fillWidth: true
        implicitHeight: inner.implicitHeight
        radius: 8
        color: AppPalette.gray6
        clip: true
        ColumnLayout {
            id: inner
            anchors.left: parent.left
            anchors.right: parent.right
            spacing: 0
        }
    }

    header: ToolBar {
        RowLayout {
            anchors.fill: parent
            anchors.leftMargin: 8
            anchors.rightMargin: 8
            ToolButton {
                objectName: "newChat.cancel"
                text: qsTr("Cancel")
                onClicked: view.dismissed()
            }
            Label {
                objectName: "newChat.title"
                Layout.fillWidth: true
                horizontalAlignment: Text.AlignHCenter
                text: qsTr("New Chat")
                font.bold: true
                elide: Text.ElideRight
            }
            ToolButton {
                objectName: "newChat.create"
                text: qsTr("Create")
                font.bold: true
                enabled: newChat.isValidId
                onClicked: newChat.create()
            }
        }
    }

    ScrollView {
        id: scroller
        anchors.fill: parent
        // The form follows the sheet's width; a size of its own would tie
        // the two together.
        implicitWidth: 480
        implicitHeight: 420
        contentWidth: availableWidth
        clip: true

        ColumnLayout {
            width: scroller.availableWidth
            spacing: 6

            Item {
                Layout.preferredHeight: 4
            }

            SectionHeader {
                Layout.leftMargin: 24
                Layout.topMargin: 8
                text: qsTr("Kandro ID")
            }
            TextField {
                id: field
                objectName: "newChat.kandroId.field"
                Layout.fillWidth: true
                Layout.leftMargin: 20
                Layout.rightMargin: 20
                placeholderText: qsTr("Kandro ID")
                inputMethodHints: Qt.ImhNoAutoUppercase | Qt.ImhNoPredictiveText
                                  | Qt.ImhPreferLowercase
                text: newChat.kandroId
                onTextEdited: newChat.kandroId = text
                // Return is the confirmation place's key.
                onAccepted: if (newChat.isValidId)
                    newChat.create()
                Accessible.name: qsTr("Kandro ID")
                // The sheet opens ready for the ID to be typed.
                Component.onCompleted: forceActiveFocus()
            }
            Label {
                objectName: "newChat.format"
                Layout.fillWidth: true
                Layout.leftMargin: 24
                Layout.rightMargin: 24
                text: qsTr("Format: 1–24 lowercase Latin letters, digits, and underscores (a-z0-9_)")
                color: AppPalette.secondaryText
                font.pointSize: Qt.application.font.pointSize - 1
                wrapMode: Text.WordWrap
            }

            SectionHeader {
                objectName: "newChat.contactsHeader"
                Layout.leftMargin: 24
                visible: newChat.matchingContacts.length > 0
                text: qsTr("Contacts")
            }
            FormSection {
                Layout.leftMargin: 20
                Layout.rightMargin: 20
                visible: newChat.matchingContacts.length > 0
                Repeater {
                    model: newChat.matchingContacts
                    delegate: ListRow {
                        id: contact
                        required property var modelData
                        objectName: "newChat.contact." + modelData.kandroId
                        Layout.fillWidth: true
                        onClicked: newChat.pick(modelData.kandroId)
                        contentItem: RowLayout {
                            spacing: 12
                            PeerAvatar {
                                kandroId: contact.modelData.kandroId
                                initial: contact.modelData.initial
                                tint: view.contactTint
                                size: 36
                            }
                            ColumnLayout {
                                Layout.fillWidth: true
                                spacing: 2
                                Label {
                                    Layout.fillWidth: true
                                    text: contact.modelData.title
                                    textFormat: Text.PlainText
                                    elide: Text.ElideRight
                                    maximumLineCount: 1
                                }
                                Label {
                                    Layout.fillWidth: true
                                    visible: contact.modelData.subtitle.length > 0
                                    text: contact.modelData.subtitle
                                    textFormat: Text.PlainText
                                    color: AppPalette.secondaryText
                                    font.pointSize: Qt.application.font.pointSize - 1
                                    elide: Text.ElideRight
                                    maximumLineCount: 1
                                }
                            }
                        }
                    }
                }
            }

            SectionHeader {
                objectName: "newChat.matchesHeader"
                Layout.leftMargin: 24
                visible: newChat.otherMatches.length > 0
                text: qsTr("Also on Kandro")
            }
            FormSection {
                Layout.leftMargin: 20
                Layout.rightMargin: 20
                visible: newChat.otherMatches.length > 0
                Repeater {
                    model: newChat.otherMatches
                    delegate: ListRow {
                        id: match
                        required property string modelData
                        objectName: "newChat.match." + modelData
                        Layout.fillWidth: true
                        onClicked: newChat.pick(modelData)
                        contentItem: PeerSearchRow {
                            username: match.modelData
                        }
                    }
                }
            }

            Item {
                Layout.preferredHeight: 10
            }
            FormSection {
                Layout.leftMargin: 20
                Layout.rightMargin: 20
                ListRow {
                    id: selectFromContacts
                    objectName: "newChat.selectFromContacts"
                    Accessible.name: qsTr("Select from Contacts")
                    Layout.fillWidth: true
                    enabled: view.contactsScreenAvailable
                    onClicked: contactsSheet.open()
                    contentItem: RowLayout {
                        spacing: 10
                        SymbolImage {
                            name: "person.2"
                            color: selectFromContacts.enabled ? AppPalette.blue
                                                              : AppPalette.secondaryText
                        }
                        Label {
                            Layout.fillWidth: true
                            text: qsTr("Select from Contacts")
                            color: selectFromContacts.enabled ? AppPalette.blue
                                                              : AppPalette.secondaryText
                        }
                    }
                }
            }

            FormSection {
                Layout.leftMargin: 20
                Layout.rightMargin: 20
                Layout.topMargin: 10
                visible: newChat.hasError
                Label {
                    objectName: "newChat.error"
                    Layout.fillWidth: true
                    Layout.margins: 12
                    text: newChat.errorMessage
                    textFormat: Text.PlainText
                    color: AppPalette.red
                    wrapMode: Text.WordWrap
                }
            }

            Item {
                Layout.preferredHeight: 16
            }
        }
    }

    // The contact list as a picker: a chosen contact's ID goes into the
    // field as a pick.
    LargeSheet {
        id: contactsSheet
        objectName: "newChat.contactsSheet"
        padding: 0
        standardButtons: Dialog.Cancel
        onAboutToShow: contactsScreen.active = true
        onClosed: Qt.callLater(() => {
            if (!contactsSheet.visible)
                contactsScreen.active = false;
        })
        contentItem: Loader {
            id: contactsScreen
            active: false
            sourceComponent: Component {
                ContactsListView {}
            }
            onLoaded: {
                item.picker = true;
                item.appViewModel = Qt.binding(() => view.appViewModel);
                item.chatViewModel = Qt.binding(() => view.chatViewModel);
            }
        }
        Connections {
            target: contactsScreen.item
            ignoreUnknownSignals: true
            function onContactPicked(kandroId) {
                newChat.pick(kandroId);
                contactsSheet.close();
            }
        }
    }
}
