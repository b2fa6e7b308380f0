import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Kandro.Account
import Kandro.Library
import Kandro.Ui

// One member of a group or channel: avatar, name, id and role, the job,
// organisation and phone numbers of the member's profile, "Message" and
// the contact button for anyone but the user, and exactly the management
// actions the information screen hands over in `card` (see
// GroupMemberActions.memberCard). The card runs no operation itself: each button
// only emits its signal.
Page {
    id: cardView

    // GroupMemberActions.memberCard() of the member.
    property var card: ({})
    property string removeTitle: ""
    property QtObject profileStore: null

    signal closeRequested
    signal messageRequested
    signal contactRequested
    signal makeAdminRequested
    signal removeAdminRequested
    signal transferRequested
    signal removeRequested

    readonly property bool hasManagement: !!(cardView.card.makeAdmin || cardView.card.removeAdmin
                                             || cardView.card.transfer || cardView.card.remove)

    objectName: "groupMember"
    padding: 0

    header: ToolBar {
        RowLayout {
            anchors.fill: parent
            anchors.leftMargin: 8
            anchors.rightMargin: 8
            ToolButton {
                objectName: "groupMember.close"
                text: qsTr("Close")
                onClicked: cardView.closeRequested()
            }
            Label {
                objectName: "groupMember.title"
                Layout.fillWidth: true
                horizontalAlignment: Text.AlignHCenter
                text: cardView.card.title || ""
                font.bold: true
            }
            Item {
                Layout.preferredWidth: 48
            }
        }
    }

    ColumnLayout {
        anchors.fill: parent
        anchors.margins: 16
        spacing: 8

        PeerAvatar {
            Layout.alignment: Qt.AlignHCenter
            Layout.topMargin: 12
            kandroId: cardView.card.userId || ""
            initial: cardView.card.initial || ""
            tint: "#34C759"
            size: 72
            explicit: true
            store: cardView.profileStore
        }
        Label {
            objectName: "groupMember.name"
            Layout.alignment: Qt.AlignHCenter
            text: cardView.card.name || ""
            textFormat: Text.PlainText
            font.bold: true
            font.pixelSize: 20
        }
        Label {
            objectName: "groupMember.id"
            Layout.alignment: Qt.AlignHCenter
            visible: !!cardView.card.showsId
            text: cardView.card.userId || ""
            textFormat: Text.PlainText
            font.pixelSize: 12
            color: AppPalette.secondaryText
        }
        Label {
            objectName: "groupMember.role"
            Layout.alignment: Qt.AlignHCenter
            visible: text.length > 0
            text: cardView.card.roleLabel || ""
            font.pixelSize: 12
            color: AppPalette.secondaryText
        }

        // Job title and organisation, then the phone numbers, from the
        // member's profile.
        ColumnLayout {
            objectName: "groupMember.details"
            visible: organisationRow.text.length > 0 || phoneRows.count > 0
            Layout.fillWidth: true
            Layout.topMargin: 8
            spacing: 4
            Label {
                id: organisationRow
                objectName: "groupMember.organisation"
                Layout.fillWidth: true
                visible: text.length > 0
                text: cardView.card.organisation || ""
                textFormat: Text.PlainText
                elide: Text.ElideRight
            }
            Repeater {
                id: phoneRows
                model: cardView.card.phones || []
                Label {
                    required property string modelData
                    objectName: "groupMember.phone"
                    Layout.fillWidth: true
                    text: modelData
                    textFormat: Text.PlainText
                }
            }
        }

        ColumnLayout {
            objectName: "groupMember.contactSection"
            visible: !cardView.card.isSelf
            Layout.fillWidth: true
            Layout.topMargin: 8
            SymbolButton {
                objectName: "groupMember.message"
                Layout.fillWidth: true
                symbol: "bubble.left"
                text: qsTr("Message")
                onClicked: cardView.messageRequested()
            }
            SymbolButton {
                objectName: "groupMember.contact"
                readonly property bool isContact: (cardView.card.contactId || "").length > 0
                Layout.fillWidth: true
                symbol: isContact ? "person.fill" : "person.crop.circle.badge.plus"
                text: isContact ? qsTr("Edit Contact") : qsTr("Add Contact")
                onClicked: cardView.contactRequested()
            }
        }

        ColumnLayout {
            objectName: "groupMember.management"
            visible: cardView.hasManagement
            Layout.fillWidth: true
            Layout.topMargin: 8
            SymbolButton {
                objectName: "groupMember.makeAdmin"
                Layout.fillWidth: true
                symbol: "star"
                visible: !!cardView.card.makeAdmin
                text: qsTr("Make Admin")
                onClicked: cardView.makeAdminRequested()
            }
            SymbolButton {
                objectName: "groupMember.removeAdmin"
                Layout.fillWidth: true
                symbol: "star.slash"
                visible: !!cardView.card.removeAdmin
                text: qsTr("Remove Admin Rights")
                onClicked: cardView.removeAdminRequested()
            }
            SymbolButton {
                objectName: "groupMember.transfer"
                Layout.fillWidth: true
                symbol: "crown"
                visible: !!cardView.card.transfer
                text: qsTr("Transfer Ownership")
                onClicked: cardView.transferRequested()
            }
            SymbolButton {
                objectName: "groupMember.remove"
                Layout.fillWidth: true
                symbol: "person.badge.minus"
                visible: !!cardView.card.remove
                text: cardView.removeTitle
                palette.buttonText: "red"
                onClicked: cardView.removeRequested()
            }
        }

        Item {
            Layout.fillHeight: true
        }
    }
}
