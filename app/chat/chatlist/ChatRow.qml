pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Kandro.Library
import Kandro.Ui

// One chat in the chat list: avatar, title, preview of the newest message,
// time of the last message and the unread badge.
RowLayout {
    id: row

    property string peerId
    property string title
    property string initial
    property string preview
    property bool hasPreview
    property string time
    property int unreadCount

    objectName: "chat.row." + peerId
    spacing: 12

    PeerAvatar {
        objectName: "chat.row.avatar"
        kandroId: row.peerId
        initial: row.initial
        Layout.topMargin: 4
        Layout.bottomMargin: 4
    }

    ColumnLayout {
        Layout.fillWidth: true
        spacing: 4
        Label {
            objectName: "chat.row.title"
            Layout.fillWidth: true
            text: row.title
            textFormat: Text.PlainText
            font.bold: true
            elide: Text.ElideRight
            maximumLineCount: 1
        }
        Label {
            objectName: "chat.row.preview"
            Layout.fillWidth: true
            visible: row.hasPreview
            // One line: line breaks in the message would otherwise wrap.
            text: row.preview.replace(/[\r\n]+/g, " ")
            textFormat: Text.PlainText
            color: AppPalette.secondaryText
            elide: Text.ElideRight
            maximumLineCount: 1
        }
    }

    ColumnLayout {
        Layout.leftMargin: 8
        Layout.alignment: Qt.AlignVCenter
        spacing: 4
        Label {
            objectName: "chat.row.time"
            Layout.alignment: Qt.AlignRight
            visible: row.time !== ""
            text: row.time
            color: AppPalette.secondaryText
            font.pointSize: 9
        }
        Rectangle {
            objectName: "chat.row.badge"
            Layout.alignment: Qt.AlignRight
            visible: row.unreadCount > 0
            implicitWidth: Math.max(implicitHeight, badgeText.implicitWidth + 12)
            implicitHeight: badgeText.implicitHeight + 4
            radius: implicitHeight / 2
            color: AppPalette.blue
            Label {
                id: badgeText
                objectName: "chat.row.badgeText"
                anchors.centerIn: parent
                text: row.unreadCount
                color: "white"
                font.bold: true
                font.pointSize: 8
            }
        }
    }
}
