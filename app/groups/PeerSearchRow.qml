import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Kandro.ChatList
import Kandro.Root
import Kandro.Library
import Kandro.Ui

// A list row for one Kandro ID that may not be a contact: the person's
// avatar, then the ID (no profile names are held yet), and an optional
// trailing note in blue.
RowLayout {
    id: row

    property string username
    property string trailing

    spacing: 12

    PeerAvatar {
        kandroId: row.username
        initial: row.username.length > 0 ? row.username.charAt(0) : ""
        size: 36
    }
    Label {
        Layout.fillWidth: true
        text: row.username
        textFormat: Text.PlainText
        elide: Text.ElideRight
        maximumLineCount: 1
    }
    Label {
        visible: row.trailing.length > 0
        text: row.trailing
        textFormat: Text.PlainText
        color: AppPalette.blue
        font.pointSize: Qt.application.font.pointSize - 1
    }
}
