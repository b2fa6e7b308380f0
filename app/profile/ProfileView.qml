import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Kandro.Account
import Kandro.Library
import Kandro.Profile
import Kandro.Ui

// The signed-in user's own profile: the avatar with its menu and the id,
// the gallery (when the service offers one), the e-mail address, the name,
// work, phone and notes rows with their visibility marks, and the account's
// deletion. Edits stay in the draft until "Save"; a saved profile closes the
// screen through `closeRequested`, a failed save shows "Profile not saved".
Page {
    id: view

    required property string kandroId
    property bool connected: false
    // The chat view model, for the account deletion sheet.
    property QtObject chatVM: null
    // A profile store; the app's own when not given.
    property var store: null
    title: qsTr("Profile")
    readonly property alias vm: pvm
    readonly property var titles: [pvm.fields.visibilityTitle(0),
        pvm.fields.visibilityTitle(1), pvm.fields.visibilityTitle(2)]

    signal closeRequested

    objectName: "profile.view"

    ProfileViewModel {
        id: pvm
        kandroId: view.kandroId
        store: view.store
        connected: view.connected
        onCloseRequested: view.closeRequested()
    }

    // Shown in the hub's stack, or on its own.
    Component.onCompleted: if (!StackView.view)
        pvm.appeared()
    StackView.onActivating: pvm.appeared()

    header: ToolBar {
        RowLayout {
            anchors.fill: parent
            anchors.leftMargin: 12
            anchors.rightMargin: 8
            // In the settings hub its column already shows the title.
            Label {
                objectName: "profile.title"
                Layout.fillWidth: true
                visible: !view.StackView.view
                text: view.title
                font.bold: true
            }
            Item {
                Layout.fillWidth: true
                visible: !!view.StackView.view
            }
            BusyIndicator {
                objectName: "profile.saving"
                visible: pvm.isSaving
                running: visible
                implicitWidth: 24
                implicitHeight: 24
            }
            ToolButton {
                objectName: "profile.save"
                visible: !pvm.isSaving
                text: qsTr("Save")
                enabled: pvm.canSave
                onClicked: pvm.save()
            }
        }
    }

    ScrollView {
        id: scroll
        anchors.fill: parent
        contentWidth: availableWidth

        ColumnLayout {
            width: scroll.availableWidth - 32
            x: 16
            spacing: 18

            // The header block.
            Column {
                id: headerBlock
                Layout.fillWidth: true
                Layout.topMargin: 16
                spacing: 10
                ProfileAvatar {
                    anchors.horizontalCenter: parent.horizontalCenter
                    size: 100
                    picture: pvm.avatar.avatar
                    hasPicture: pvm.avatar.hasAvatarPicture
                    avatarColor: pvm.avatar.avatarColor
                    emoji: pvm.avatar.avatarEmoji
                    hasEmoji: pvm.avatar.hasAvatarEmoji
                    initials: pvm.avatar.initials
                    emojiFamily: pvm.avatar.emojiFontFamily
                    // A click opens the draft's picture large; there is no
                    // gallery here, and without a picture it does nothing.
                    AvatarViewerModifier {
                        objectName: "profile.avatar.viewer"
                        imageData: pvm.avatar.hasAvatarPicture ? pvm.avatar.avatar : undefined
                        backing: pvm.avatar.avatarColor
                    }
                }
                AvatarEditMenu {
                    anchors.horizontalCenter: parent.horizontalCenter
                    vm: pvm.avatar
                    showsVisibility: true
                }
                Label {
                    objectName: "profile.kandroId"
                    width: Math.min(implicitWidth, headerBlock.width)
                    anchors.horizontalCenter: parent.horizontalCenter
                    horizontalAlignment: Text.AlignHCenter
                    text: view.kandroId
                    textFormat: Text.PlainText
                    font.pointSize: 20
                    font.bold: true
                    fontSizeMode: Text.HorizontalFit
                    minimumPointSize: 12
                    elide: Text.ElideRight
                    maximumLineCount: 1
                }
                Label {
                    anchors.horizontalCenter: parent.horizontalCenter
                    text: qsTr("Kandro ID")
                    color: AppPalette.secondaryText
                }
            }

            ProfileSection {
                objectName: "profile.photos"
                Layout.fillWidth: true
                visible: pvm.mediaSupported
                header: qsTr("Photos")
                footer: qsTr("Up to %1 photos and GIFs. They are shown to those who can see your profile photo.")
                        .arg(mediaEditor.limit)
                ProfileMediaEditor {
                    id: mediaEditor
                    Layout.fillWidth: true
                    kandroId: view.kandroId
                    store: view.store
                    active: pvm.mediaSupported
                }
            }

            ProfileSection {
                objectName: "profile.account"
                Layout.fillWidth: true
                header: qsTr("Account")
                footer: qsTr("Your email is never shown to other users.")
                RowLayout {
                    Layout.fillWidth: true
                    Label {
                        text: qsTr("Email")
                    }
                    Item {
                        Layout.fillWidth: true
                    }
                    Label {
                        objectName: "profile.email"
                        text: pvm.fields.email
                        textFormat: Text.PlainText
                        color: AppPalette.secondaryText
                    }
                    SymbolImage {
                        name: "lock.fill"
                        color: AppPalette.secondaryText
                        pointSize: 10
                    }
                }
            }

            ProfileSection {
                objectName: "profile.name"
                Layout.fillWidth: true
                header: qsTr("Name")
                Repeater {
                    model: [
                        { key: "givenName", title: qsTr("Given Name") },
                        { key: "familyName", title: qsTr("Family Name") },
                        { key: "middleName", title: qsTr("Middle Name") }
                    ]
                    delegate: fieldRow
                }
            }

            ProfileSection {
                objectName: "profile.work"
                Layout.fillWidth: true
                header: qsTr("Work")
                Repeater {
                    model: [
                        { key: "organization", title: qsTr("Organization") },
                        { key: "jobTitle", title: qsTr("Job Title") }
                    ]
                    delegate: fieldRow
                }
            }

            ProfileSection {
                objectName: "profile.phones"
                Layout.fillWidth: true
                header: qsTr("Phone Numbers")
                // The phone rows come and go, so they stand in a Column: a Quick layout
                // keeps a removed row in its arrangement until its next polish and can
                // arrange it again before that, already deleted.
                Column {
                    id: phoneRows
                    Layout.fillWidth: true
                    visible: phoneRepeater.count > 0
                    spacing: 6
                    Repeater {
                        id: phoneRepeater
                        model: pvm.fields.phoneCount
                        RowLayout {
                            id: phoneRow
                            required property int index
                            objectName: "profile.phone" + index
                            width: phoneRows.width
                            ProfileFieldRow {
                                Layout.fillWidth: true
                                vm: pvm.fields
                                titles: view.titles
                                title: qsTr("Phone")
                                value: pvm.revision >= 0 ? pvm.fields.phoneValue(phoneRow.index) : ""
                                visibility: pvm.revision >= 0 ? pvm.fields.phoneVisibility(phoneRow.index) : 2
                                onEdited: text => pvm.fields.setPhoneValue(phoneRow.index, text)
                                onVisibilityChosen: v => pvm.fields.setPhoneVisibility(phoneRow.index, v)
                            }
                            ToolButton {
                                objectName: "profile.phone.remove"
                                Accessible.name: qsTr("Remove")
                                flat: true
                                contentItem: SymbolImage {
                                    name: "trash"
                                    color: "red"
                                }
                                onClicked: pvm.fields.removePhone(phoneRow.index)
                            }
                        }
                    }
                }
                Button {
                    objectName: "profile.addPhone"
                    visible: pvm.fields.canAddPhone
                    flat: true
                    text: qsTr("Add Phone")
                    onClicked: pvm.fields.addPhone()
                }
            }

            ProfileSection {
                objectName: "profile.notes"
                Layout.fillWidth: true
                header: qsTr("Notes")
                footer: qsTr("Fields marked with a globe are visible to other Kandro users; a lock keeps a field to yourself.")
                RowLayout {
                    Layout.fillWidth: true
                    FramedTextArea {
                        id: notes
                        objectName: "profile.notesInput"
                        Layout.fillWidth: true
                        Layout.minimumHeight: 80
                        wrapMode: TextEdit.Wrap
                        text: pvm.revision >= 0 ? pvm.fields.fieldValue("notes") : ""
                        onTextChanged: if (text !== pvm.fields.fieldValue("notes"))
                            pvm.fields.setFieldValue("notes", text)
                    }
                    VisibilityMenu {
                        Layout.alignment: Qt.AlignTop
                        objectName: "profile.notesMark"
                        titles: view.titles
                        visibility: pvm.revision >= 0 ? pvm.fields.fieldVisibility("notes") : 2
                        hasValue: pvm.fields.hasValue(notes.text)
                        onChosen: v => pvm.fields.setFieldVisibility("notes", v)
                    }
                }
            }

            Button {
                objectName: "profile.deleteAccount"
                Layout.fillWidth: true
                Layout.bottomMargin: 20
                flat: true
                text: qsTr("Delete Account")
                palette.buttonText: "red"
                onClicked: deleteSheet.shown = true
            }
        }
    }

    Component {
        id: fieldRow
        ProfileFieldRow {
            required property var modelData
            objectName: "profile.field." + modelData.key
            Layout.fillWidth: true
            vm: pvm.fields
            titles: view.titles
            title: modelData.title
            value: pvm.revision >= 0 ? pvm.fields.fieldValue(modelData.key) : ""
            visibility: pvm.revision >= 0 ? pvm.fields.fieldVisibility(modelData.key) : 0
            onEdited: text => pvm.fields.setFieldValue(modelData.key, text)
            onVisibilityChosen: v => pvm.fields.setFieldVisibility(modelData.key, v)
        }
    }

    Dialog {
        id: saveAlert
        objectName: "profile.saveAlert"
        parent: Overlay.overlay
        anchors.centerIn: parent
        modal: true
        title: qsTr("Profile not saved")
        width: Math.min(420, parent ? parent.width - 40 : 420)
        visible: pvm.hasSaveError
        standardButtons: Dialog.Ok
        onClosed: pvm.dismissError()
        Label {
            objectName: "profile.saveAlert.message"
            text: pvm.saveError
            textFormat: Text.PlainText
            wrapMode: Text.WordWrap
        }
    }

    DeleteAccountView {
        id: deleteSheet
        vm: view.chatVM ? view.chatVM.accountModel : null
        onDismissed: shown = false
    }
}
