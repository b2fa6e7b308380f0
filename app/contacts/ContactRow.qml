pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Kandro.Account
import Kandro.ChatList
import Kandro.Library
import Kandro.Ui

// One stored contact in a list: the avatar with its initial on a pale green
// disc, the shown name (a clock badge when the contact came from the
// address book) and the Kandro ID below it. No action of its own.
RowLayout {
    id: row

    property string title
    property string kandroId
    property string initial
    property bool fromAddressBook: false

    spacing: 12

    PeerAvatar {
        kandroId: row.kandroId
        initial: row.initial
        size: 44
        tint: "#34C759"
    }
    ColumnLayout {
        Layout.fillWidth: true
        Layout.topMargin: 4
        Layout.bottomMargin: 4
        spacing: 4
        RowLayout {
            Layout.fillWidth: true
            spacing: 4
            Label {
                Layout.fillWidth: true
                text: row.title
                textFormat: Text.PlainText
                font.bold: true
                elide: Text.ElideRight
                maximumLineCount: 1
            }
            SymbolImage {
                visible: row.fromAddressBook
                name: "person.badge.clock"
                color: AppPalette.secondaryText
                pointSize: 10
            }
        }
        Label {
            Layout.fillWidth: true
            text: row.kandroId
            textFormat: Text.PlainText
            color: AppPalette.secondaryText
            font.pointSize: Qt.application.font.pointSize - 2
            elide: Text.ElideRight
            maximumLineCount: 1
        }
    }
}
