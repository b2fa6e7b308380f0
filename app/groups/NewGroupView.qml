import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Kandro.Groups
import Kandro.Ui

// The sheet that creates a group or a channel: the kind, name and
// description, "Encrypted" for a group while the connection offers it,
// "Public Channel" for a channel, the first members and any failure in red.
// The opener closes the sheet on `dismissed`.
Page {
    id: view

    property var appViewModel: null
    property var chatViewModel: null
    readonly property alias model: newGroup

    signal dismissed

    function disappear() {
    }

    objectName: "newGroup"
    padding: 0

    NewGroupModel {
        id: newGroup
        appViewModel: view.appViewModel
        chatViewModel: view.chatViewModel
        onDismissRequested: view.dismissed()
    }

    component Footer: Label {
        Layout.fillWidth: true
        Layout.leftMargin: 16
        Layout.rightMargin: 16
        wrapMode: Text.Wrap
        font.pixelSize: 12
        color: AppPalette.secondaryText
    }

    header: ToolBar {
        RowLayout {
            anchors.fill: parent
            anchors.leftMargin: 8
            anchors.rightMargin: 8
            ToolButton {
                objectName: "newGroup.cancel"
                text: qsTr("Cancel")
                onClicked: view.dismissed()
            }
            Label {
                objectName: "newGroup.title"
                Layout.fillWidth: true
                horizontalAlignment: Text.AlignHCenter
                text: newGroup.title
                font.bold: true
            }
            BusyIndicator {
                visible: newGroup.busy
                running: newGroup.busy
                Layout.preferredWidth: 28
                Layout.preferredHeight: 28
            }
            ToolButton {
                objectName: "newGroup.create"
                visible: !newGroup.busy
                enabled: newGroup.canCreate
                text: qsTr("Create")
                onClicked: newGroup.create()
            }
        }
    }

    ScrollView {
        id: scroller
        anchors.fill: parent
        implicitWidth: 520
        implicitHeight: 620
        contentWidth: availableWidth
        clip: true

        ColumnLayout {
            width: scroller.availableWidth
            spacing: 6

            TabBar {
                objectName: "newGroup.kind"
                Layout.fillWidth: true
                Layout.margins: 12
                currentIndex: newGroup.isChannel ? 1 : 0
                onCurrentIndexChanged: newGroup.isChannel = currentIndex === 1
                TabButton {
                    objectName: "newGroup.kind.group"
                    text: qsTr("Group")
                }
                TabButton {
                    objectName: "newGroup.kind.channel"
                    text: qsTr("Channel")
                }
            }
            Footer {
                objectName: "newGroup.kindFooter"
                text: newGroup.kindFooter
            }

            TextField {
                objectName: "newGroup.name"
                Layout.fillWidth: true
                Layout.leftMargin: 12
                Layout.rightMargin: 12
                Layout.topMargin: 8
                placeholderText: newGroup.nameTitle
                Accessible.name: placeholderText
                text: newGroup.name
                onTextChanged: if (text !== newGroup.name) newGroup.name = text
            }
            FramedTextArea {
                objectName: "newGroup.desc"
                Layout.fillWidth: true
                Layout.leftMargin: 12
                Layout.rightMargin: 12
                Layout.maximumHeight: 4 * font.pixelSize * 1.5
                placeholderText: qsTr("Description (optional)")
                wrapMode: TextEdit.Wrap
                text: newGroup.desc
                onTextChanged: if (text !== newGroup.desc) newGroup.desc = text
            }

            ColumnLayout {
                objectName: "newGroup.encryptedSection"
                visible: newGroup.encryptionAvailable
                Layout.fillWidth: true
                Switch {
                    objectName: "newGroup.encrypted"
                    Layout.leftMargin: 12
                    text: qsTr("Encrypted")
                    checked: newGroup.encrypted
                    onToggled: newGroup.encrypted = checked
                }
                Footer {
                    text: qsTr("An encrypted group holds up to 1024 members, an open one up to 10,000. This cannot be changed later.")
                }
            }

            ColumnLayout {
                objectName: "newGroup.publicSection"
                visible: newGroup.isChannel
                Layout.fillWidth: true
                Switch {
                    objectName: "newGroup.public"
                    Layout.leftMargin: 12
                    text: qsTr("Public Channel")
                    checked: newGroup.isPublic
                    onToggled: newGroup.isPublic = checked
                }
                Footer {
                    objectName: "newGroup.publicFooter"
                    text: newGroup.publicFooter
                }
            }

            GroupMemberPicker {
                objectName: "newGroup.picker"
                Layout.fillWidth: true
                appViewModel: view.appViewModel
                chatViewModel: view.chatViewModel
                selected: newGroup.members
                excluded: newGroup.selfId.length > 0 ? [newGroup.selfId] : []
                limit: 100
                onSelectedEdited: ids => newGroup.members = ids
            }

            Label {
                objectName: "newGroup.error"
                Layout.fillWidth: true
                Layout.margins: 16
                visible: newGroup.hasError
                text: newGroup.errorText
                textFormat: Text.PlainText
                color: "red"
                wrapMode: Text.Wrap
            }
        }
    }
}
