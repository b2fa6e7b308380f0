import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Kandro.Account
import Kandro.Contacts
import Kandro.Profile
import Kandro.Ui

// The add/edit-contact sheet: the Kandro ID (with "Also on Kandro"
// suggestions while typing a new one), names, work, an import from an
// address-book file, phone numbers, e-mail addresses, notes and an avatar.
// "Save" is enabled while the ID passes its format check. The opener calls
// startAdd() or startEdit() first, closes the sheet on `dismissed` and calls
// `disappear()` once it has gone.
Page {
    id: view

    property var appViewModel: null
    property var chatViewModel: null
    // An address-book file the import reads without asking (tests).
    property string addressBookFile: ""
    readonly property alias model: editor

    signal dismissed

    function startAdd(hasPrefill, prefill) {
        editor.startAdd(hasPrefill, prefill);
    }
    function startEdit(contactId) {
        return editor.startEdit(contactId);
    }
    function disappear() {
        editor.disappear();
    }

    objectName: "contacts.editor"
    padding: 0

    ContactEditorModel {
        id: editor
        services: ContactsServices
        appViewModel: view.appViewModel
        chatViewModel: view.chatViewModel
        onDismissRequested: view.dismissed()
    }

    component SectionHeader: Label {
        Layout.fillWidth: true
        Layout.topMargin: 12
        Layout.leftMargin: 24
        font.bold: true
        color: AppPalette.secondaryText
    }
    component Field: TextField {
        Layout.fillWidth: true
        Layout.leftMargin: 20
        Layout.rightMargin: 20
    }

    header: ToolBar {
        RowLayout {
            anchors.fill: parent
            anchors.leftMargin: 8
            anchors.rightMargin: 8
            ToolButton {
                objectName: "contacts.editor.cancel"
                text: qsTr("Cancel")
                onClicked: view.dismissed()
            }
            Label {
                objectName: "contacts.editor.title"
                Layout.fillWidth: true
                horizontalAlignment: Text.AlignHCenter
                text: editor.title
                font.bold: true
            }
            ToolButton {
                objectName: "contacts.editor.save"
                text: qsTr("Save")
                font.bold: true
                enabled: editor.canSave
                onClicked: editor.save()
            }
        }
    }

    ScrollView {
        id: scroller
        anchors.fill: parent
        contentWidth: availableWidth
        clip: true

        ColumnLayout {
            width: scroller.availableWidth
            spacing: 6

            SectionHeader { text: qsTr("Kandro ID") }
            Field {
                objectName: "contacts.editor.kandroId"
                placeholderText: qsTr("Kandro ID")
                readOnly: editor.isEditMode || editor.kandroIdLocked
                inputMethodHints: Qt.ImhNoAutoUppercase | Qt.ImhNoPredictiveText | Qt.ImhPreferLowercase
                text: editor.kandroId
                onTextEdited: editor.kandroId = text
            }
            Label {
                Layout.fillWidth: true
                Layout.leftMargin: 24
                Layout.rightMargin: 24
                text: qsTr("Format: 1–24 lowercase Latin letters, digits, and underscores (a-z0-9_)")
                color: AppPalette.secondaryText
                font.pointSize: Qt.application.font.pointSize - 1
                wrapMode: Text.WordWrap
            }

            SectionHeader {
                objectName: "contacts.editor.suggestions"
                visible: editor.suggestions.ids.length > 0
                text: qsTr("Also on Kandro")
            }
            // The rows that come and go with a list stand in columns: a Quick layout
            // keeps a removed row in its arrangement until its next polish and can
            // arrange it again before that, already deleted.
            Column {
                id: suggestionRows
                Layout.fillWidth: true
                Layout.leftMargin: 12
                Layout.rightMargin: 12
                visible: suggestions.count > 0
                spacing: 6
                Repeater {
                    id: suggestions
                    model: editor.suggestions.ids
                    delegate: ItemDelegate {
                        id: suggestion
                        required property string modelData
                        objectName: "contacts.editor.suggestion." + modelData
                        width: suggestionRows.width
                        contentItem: PeerSearchRow {
                            username: suggestion.modelData
                        }
                        onClicked: editor.suggestions.pick(modelData)
                    }
                }
            }

            SectionHeader { text: qsTr("Name") }
            Field {
                objectName: "contacts.editor.givenName"
                placeholderText: qsTr("Given Name")
                text: editor.fields.givenName
                onTextEdited: editor.fields.givenName = text
            }
            Field {
                placeholderText: qsTr("Family Name")
                text: editor.fields.familyName
                onTextEdited: editor.fields.familyName = text
            }
            Field {
                placeholderText: qsTr("Middle Name")
                text: editor.fields.middleName
                onTextEdited: editor.fields.middleName = text
            }

            SectionHeader { text: qsTr("Work") }
            Field {
                placeholderText: qsTr("Organization")
                text: editor.fields.organizationName
                onTextEdited: editor.fields.organizationName = text
            }
            Field {
                placeholderText: qsTr("Job Title")
                text: editor.fields.jobTitle
                onTextEdited: editor.fields.jobTitle = text
            }

            Button {
                objectName: "contacts.editor.import"
                Accessible.name: qsTr("Import from Contacts")
                Layout.leftMargin: 20
                Layout.topMargin: 10
                flat: true
                contentItem: RowLayout {
                    spacing: 6
                    SymbolImage {
                        name: "person.2"
                        color: AppPalette.blue
                    }
                    Label {
                        text: qsTr("Import from Contacts")
                        color: AppPalette.blue
                    }
                }
                onClicked: importSheet.open()
            }

            // One row per index: the rows stay while their texts change (a list
            // as the model would make them all anew at each keystroke, and the
            // field being typed in would lose its focus).
            SectionHeader { text: qsTr("Phone Numbers") }
            Column {
                id: phoneRows
                Layout.fillWidth: true
                Layout.leftMargin: 20
                Layout.rightMargin: 20
                visible: phones.count > 0
                spacing: 6
                Repeater {
                    id: phones
                    model: editor.fields.phoneNumbers.length
                    delegate: RowLayout {
                        id: phoneRow
                        required property int index
                        width: phoneRows.width
                        TextField {
                            objectName: "contacts.editor.phone." + phoneRow.index
                            Layout.fillWidth: true
                            placeholderText: qsTr("Phone")
                            Accessible.name: placeholderText
                            text: editor.fields.phoneNumbers[phoneRow.index] ?? ""
                            onTextEdited: editor.fields.setPhone(phoneRow.index, text)
                        }
                        ToolButton {
                            Accessible.name: qsTr("Remove")
                            contentItem: SymbolImage {
                                name: "trash"
                                color: AppPalette.red
                            }
                            onClicked: editor.fields.removePhone(phoneRow.index)
                        }
                    }
                }
            }
            Button {
                objectName: "contacts.editor.addPhone"
                Layout.leftMargin: 20
                flat: true
                text: qsTr("Add Phone")
                onClicked: editor.fields.addPhone()
            }

            SectionHeader { text: qsTr("Email Addresses") }
            Column {
                id: emailRows
                Layout.fillWidth: true
                Layout.leftMargin: 20
                Layout.rightMargin: 20
                visible: emails.count > 0
                spacing: 6
                Repeater {
                    id: emails
                    model: editor.fields.emailAddresses.length
                    delegate: RowLayout {
                        id: emailRow
                        required property int index
                        width: emailRows.width
                        TextField {
                            objectName: "contacts.editor.email." + emailRow.index
                            Layout.fillWidth: true
                            placeholderText: qsTr("Email")
                            Accessible.name: placeholderText
                            inputMethodHints: Qt.ImhNoPredictiveText | Qt.ImhEmailCharactersOnly
                            text: editor.fields.emailAddresses[emailRow.index] ?? ""
                            onTextEdited: editor.fields.setEmail(emailRow.index, text)
                        }
                        ToolButton {
                            Accessible.name: qsTr("Remove")
                            contentItem: SymbolImage {
                                name: "trash"
                                color: AppPalette.red
                            }
                            onClicked: editor.fields.removeEmail(emailRow.index)
                        }
                    }
                }
            }
            Button {
                objectName: "contacts.editor.addEmail"
                Layout.leftMargin: 20
                flat: true
                text: qsTr("Add Email")
                onClicked: editor.fields.addEmail()
            }

            SectionHeader { text: qsTr("Notes") }
            FramedTextArea {
                objectName: "contacts.editor.notes"
                Layout.fillWidth: true
                Layout.leftMargin: 20
                Layout.rightMargin: 20
                Layout.minimumHeight: 100
                wrapMode: TextEdit.Wrap
                text: editor.fields.notes
                onTextChanged: if (text !== editor.fields.notes)
                    editor.fields.notes = text
            }

            SectionHeader { text: qsTr("Avatar") }
            Button {
                Layout.leftMargin: 20
                Accessible.name: qsTr("Add Avatar")
                flat: true
                contentItem: RowLayout {
                    spacing: 6
                    SymbolImage {
                        name: "photo"
                        color: AppPalette.blue
                    }
                    Label {
                        text: qsTr("Add Avatar")
                        color: AppPalette.blue
                    }
                }
                onClicked: editor.avatar.chooseAvatar()
            }
            Image {
                Layout.leftMargin: 20
                Layout.preferredHeight: 100
                Layout.preferredWidth: 100
                visible: editor.avatar.hasAvatar
                fillMode: Image.PreserveAspectFit
                source: editor.avatar.avatarUrl
            }
            Button {
                Layout.leftMargin: 20
                visible: editor.avatar.hasAvatar
                flat: true
                text: qsTr("Remove Avatar")
                palette.buttonText: AppPalette.red
                onClicked: editor.avatar.removeAvatar()
            }

            Label {
                objectName: "contacts.editor.error"
                Layout.fillWidth: true
                Layout.leftMargin: 24
                Layout.rightMargin: 24
                Layout.topMargin: 8
                Layout.bottomMargin: 16
                visible: editor.hasError
                text: editor.errorMessage
                textFormat: Text.PlainText
                color: AppPalette.red
                wrapMode: Text.Wrap
            }
        }
    }

    LargeSheet {
        id: importSheet
        objectName: "contacts.editor.importSheet"
        padding: 0
        implicitWidth: 520
        implicitHeight: 600
        width: Math.min(520, parent ? parent.width - 40 : 520)
        height: Math.min(600, parent ? parent.height - 40 : 600)
        onAboutToShow: importScreen.active = true
        onClosed: Qt.callLater(() => {
            if (!importSheet.visible)
                importScreen.active = false;
        })
        contentItem: Loader {
            id: importScreen
            active: false
            sourceComponent: ContactsImportView {
                file: view.addressBookFile
                onSelectContact: person => {
                    editor.fields.fill(person);
                    importSheet.close();
                }
                onDismissed: importSheet.close()
            }
        }
    }

    Dialog {
        objectName: "contacts.editor.duplicate"
        parent: Overlay.overlay
        anchors.centerIn: parent
        width: Math.min(420, parent ? parent.width - 40 : 420)
        modal: true
        visible: editor.showDuplicateAlert
        title: qsTr("Duplicate Kandro ID")
        Label {
            width: parent.width
            wrapMode: Text.Wrap
            text: editor.duplicateMessage
        }
        standardButtons: Dialog.Ok
        onClosed: editor.showDuplicateAlert = false
    }
}
