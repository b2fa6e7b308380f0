import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Kandro.Account
import Kandro.Settings
import Kandro.Ui

// The "Contact Us" page: a chat with the service's moderation account while
// the server names one, and a mail to the support address.
Page {
    id: page

    required property ChatSurface vm
    readonly property alias model: contact

    objectName: "settings.contactUsPage"
    title: qsTr("Contact Us")
    background: Rectangle { color: AppPalette.panelBackground }

    StackView.onActivated: contact.refresh()

    ContactUsModel {
        id: contact
        vm: page.vm
    }

    component LinkRow: ListRow {
        id: link
        property string symbolName
        Layout.fillWidth: true
        background: Item {}
        contentItem: RowLayout {
            spacing: 10
            SymbolImage {
                Layout.preferredWidth: 22
                name: link.symbolName
                color: AppPalette.blue
                pointSize: 13
            }
            Label {
                Layout.fillWidth: true
                text: link.text
                textFormat: Text.PlainText
                elide: Text.ElideRight
            }
        }
    }

    ColumnLayout {
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        anchors.margins: 16
        spacing: 6

        SettingsSection {
            Layout.fillWidth: true
            footer: contact.mailFailed
                    ? qsTr("No mail program opened the link. Write to %1 from your mail.").arg(contact.supportEmail)
                    : ""

            LinkRow {
                objectName: "contactUs.chat"
                visible: contact.moderationAccount !== ""
                text: qsTr("Write in Kandro")
                symbolName: "bubble.left"
                onClicked: contact.openChat()
            }
            LinkRow {
                objectName: "contactUs.mail"
                text: qsTr("Write to %1").arg(contact.supportEmail)
                symbolName: "envelope.fill"
                onClicked: contact.openMail()
            }
        }
    }
}
