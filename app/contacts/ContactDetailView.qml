import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Kandro.Account
import Kandro.SharedContent
import Kandro.Contacts
import Kandro.Settings
import Kandro.Ui

// The card of one stored contact: avatar, Kandro ID and the four tiles
// (message, audio, video, mute); what the user shares with the contact (the
// direct chat's media and files, the groups in common); the stored names,
// work, phone numbers, e-mail addresses and notes; the block and report
// rows. "Edit" opens the editor.
Page {
    id: view

    property alias contactId: card.contactId
    property QtObject appViewModel: null
    property QtObject chatViewModel: null
    // The signed-in surface a report of the contact is sent with.
    property QtObject reportSurface: null
    // Whether the call tiles are offered: connected, and no call under way.
    property bool canCall: false
    readonly property alias model: card

    signal editRequested(string contactId)
    signal backRequested
    // The audio or video tile: a call to `peerId` in the direct chat `roomId`.
    signal callRequested(string peerId, string roomId, string kind)

    objectName: "contacts.card"
    padding: 0

    ContactCardModel {
        id: card
        services: ContactsServices
    }

    component SectionHeader: Label {
        Layout.fillWidth: true
        Layout.topMargin: 14
        Layout.leftMargin: 24
        font.bold: true
        color: AppPalette.secondaryText
    }
    component FormSection: Rectangle {
        default property alias content: inner.data
        Layout.fillWidth: true
        Layout.leftMargin: 16
        Layout.rightMargin: 16
        implicitHeight: inner.implicitHeight + 16
        radius: 8
        color: AppPalette.gray6
        ColumnLayout {
            id: inner
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.top: parent.top
            anchors.margins: 8
            anchors.leftMargin: 12
            spacing: 8
        }
    }
    component FieldRow: ColumnLayout {
        property string label
        property string value
        Layout.fillWidth: true
        spacing: 2
        Label {
            text: parent.label
            color: AppPalette.secondaryText
            font.pointSize: Qt.application.font.pointSize - 1
        }
        Label {
            Layout.fillWidth: true
            text: parent.value.length > 0 ? parent.value : "—"
            textFormat: Text.PlainText
            color: parent.value.length > 0 ? palette.text : AppPalette.secondaryText
            wrapMode: Text.Wrap
        }
    }
    component ListRows: ColumnLayout {
        property var items: []
        Layout.fillWidth: true
        spacing: 6
        Label {
            visible: parent.items.length === 0
            text: "—"
            color: AppPalette.secondaryText
        }
        Repeater {
            model: parent.items
            Label {
                required property string modelData
                text: modelData
                textFormat: Text.PlainText
                color: AppPalette.blue
            }
        }
    }

    header: ToolBar {
        RowLayout {
            anchors.fill: parent
            anchors.leftMargin: 8
            anchors.rightMargin: 8
            ToolButton {
                objectName: "contacts.card.back"
                text: qsTr("Contacts")
                onClicked: view.backRequested()
            }
            Label {
                Layout.fillWidth: true
                horizontalAlignment: Text.AlignHCenter
                text: qsTr("Contact")
                font.bold: true
            }
            ToolButton {
                objectName: "contacts.card.edit"
                text: qsTr("Edit")
                onClicked: view.editRequested(card.contactId)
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

            // The header card.
            ColumnLayout {
                Layout.fillWidth: true
                Layout.topMargin: 16
                spacing: 12
                Item {
                    Layout.alignment: Qt.AlignHCenter
                    implicitWidth: 100
                    implicitHeight: 100
                    Rectangle {
                        anchors.fill: parent
                        radius: width / 2
                        visible: card.avatarUrl.length === 0
                        gradient: Gradient {
                            GradientStop { position: 0; color: Qt.rgba(0.64, 0.64, 0.64, 1) }
                            GradientStop { position: 1; color: Qt.rgba(0.48, 0.48, 0.48, 1) }
                        }
                        Label {
                            anchors.centerIn: parent
                            text: card.initials
                            color: "white"
                            font.pixelSize: 40
                            font.weight: Font.DemiBold
                        }
                    }
                    Image {
                        anchors.fill: parent
                        visible: card.avatarUrl.length > 0
                        source: card.avatarUrl
                        fillMode: Image.PreserveAspectCrop
                    }
                }
                ColumnLayout {
                    Layout.alignment: Qt.AlignHCenter
                    spacing: 2
                    Label {
                        objectName: "contacts.card.kandroId"
                        Layout.alignment: Qt.AlignHCenter
                        text: card.kandroId
                        textFormat: Text.PlainText
                        font.bold: true
                        font.pointSize: 20
                        fontSizeMode: Text.HorizontalFit
                        minimumPointSize: 12
                    }
                    Label {
                        Layout.alignment: Qt.AlignHCenter
                        text: qsTr("Kandro ID")
                        color: AppPalette.secondaryText
                    }
                }
                RowLayout {
                    Layout.fillWidth: true
                    Layout.leftMargin: 16
                    Layout.rightMargin: 16
                    Layout.topMargin: 4
                    spacing: 8
                    ActionTile {
                        objectName: "contacts.card.message"
                        systemImage: "message.fill"
                        title: qsTr("message")
                        onClicked: card.openChat()
                    }
                    ActionTile {
                        objectName: "contacts.card.audio"
                        systemImage: "phone.fill"
                        title: qsTr("audio")
                        enabled: view.canCall
                        onClicked: view.callRequested(card.kandroId, card.directChatId(), "audio")
                    }
                    ActionTile {
                        objectName: "contacts.card.video"
                        systemImage: "video.fill"
                        title: qsTr("video")
                        enabled: view.canCall
                        onClicked: view.callRequested(card.kandroId, card.directChatId(), "video")
                    }
                    ActionTile {
                        objectName: "contacts.card.mute"
                        systemImage: card.isMuted ? "bell.slash.fill" : "bell.fill"
                        title: card.isMuted ? qsTr("unmute") : qsTr("mute")
                        onClicked: card.toggleMute()
                    }
                }
            }

            // The groups in common are asked for each time the card comes
            // on screen.
            SectionHeader {
                text: qsTr("Shared")
                visible: sharedBox.visible
            }
            FormSection {
                id: sharedBox
                objectName: "contacts.card.shared"
                visible: card.existingChatId !== "" || sharedGroups.rooms.count > 0
                SharedMediaRows {
                    id: sharedRows
                    Layout.fillWidth: true
                    visible: card.existingChatId !== ""
                    appViewModel: view.appViewModel
                    chatViewModel: view.chatViewModel
                    chatId: card.existingChatId
                    onChatIdChanged: loadCounts()
                    onSectionOpened: section => view.StackView.view.push(sharedList, {
                            section: section
                        })
                }
                SharedGroupsRow {
                    id: sharedGroups
                    Layout.fillWidth: true
                    appViewModel: view.appViewModel
                    userId: card.kandroId
                    onListOpened: view.StackView.view.push(groupsList)
                }
            }

            SectionHeader { text: qsTr("Name") }
            FormSection {
                FieldRow { label: qsTr("Given Name"); value: card.givenName }
                FieldRow { label: qsTr("Family Name"); value: card.familyName }
                FieldRow { label: qsTr("Middle Name"); value: card.middleName }
            }
            SectionHeader { text: qsTr("Work") }
            FormSection {
                FieldRow { label: qsTr("Organization"); value: card.organizationName }
                FieldRow { label: qsTr("Job Title"); value: card.jobTitle }
            }
            SectionHeader { text: qsTr("Phone Numbers") }
            FormSection {
                ListRows { items: card.phoneNumbers }
            }
            SectionHeader { text: qsTr("Email Addresses") }
            FormSection {
                ListRows { items: card.emailAddresses }
            }
            SectionHeader { text: qsTr("Notes") }
            FormSection {
                Label {
                    Layout.fillWidth: true
                    text: card.notes.length > 0 ? card.notes : "—"
                    textFormat: Text.PlainText
                    color: card.notes.length > 0 ? palette.text : AppPalette.secondaryText
                    wrapMode: Text.Wrap
                }
            }
            FormSection {
                Layout.topMargin: 14
                Layout.bottomMargin: 16
                visible: card.blockAvailable || reportRow.visible
                BlockUserRow {
                    Layout.fillWidth: true
                    visible: card.blockAvailable
                    peer: card.kandroId
                    blocked: card.blocked
                    available: card.blockAvailable
                    onBlockRequested: blocked => card.block(blocked)
                }
                // Shown while the service names a moderation account.
                ReportRow {
                    id: reportRow
                    objectName: "contacts.card.report"
                    Layout.fillWidth: true
                    vm: view.reportSurface
                    target: "user"
                    user: card.kandroId
                }
            }
        }
    }

    StackView.onActivated: {
        sharedRows.loadCounts();
        sharedGroups.load();
    }

    Component {
        id: sharedList
        SharedMediaList {
            appViewModel: view.appViewModel
            chatViewModel: view.chatViewModel
            chatId: card.existingChatId
            section: "media"
            onClosed: StackView.view.pop()
        }
    }

    Component {
        id: groupsList
        SharedGroupsList {
            rooms: sharedGroups.rooms
            onRoomOpened: chatId => sharedGroups.rooms.openRoom(chatId)
        }
    }
}
