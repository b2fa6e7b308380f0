pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Kandro.Profile
import Kandro.Ui

// One user found by a search of Kandro IDs: the avatar of the peer's profile,
// the full name with the ID in small grey type below it (the ID alone while
// the profile has no names) and an optional short note in blue at the end.
// Each appearance asks the profile store for the peer's profile again.
RowLayout {
    id: row

    property string username
    property string trailing
    // A profile store; the app's own when not given.
    property var store: null
    readonly property alias source: source

    objectName: "peerSearchRow"
    spacing: 12

    PeerSearchSource {
        id: source
        username: row.username
        store: row.store
    }
    Component.onCompleted: source.appeared()
    onVisibleChanged: if (visible)
        source.appeared()

    ProfileAvatar {
        objectName: "peerSearchRow.avatar"
        size: 36
        picture: source.picture
        hasPicture: source.hasPicture
        avatarColor: source.avatarColor
        emoji: source.emoji
        hasEmoji: source.hasEmoji
        initials: source.initials
        emojiFamily: source.emojiFontFamily
    }
    ColumnLayout {
        Layout.fillWidth: true
        spacing: 2
        Label {
            objectName: "peerSearchRow.title"
            Layout.fillWidth: true
            text: source.title
            textFormat: Text.PlainText
            elide: Text.ElideRight
            maximumLineCount: 1
        }
        Label {
            objectName: "peerSearchRow.username"
            Layout.fillWidth: true
            visible: source.subtitle.length > 0
            text: source.subtitle
            textFormat: Text.PlainText
            color: AppPalette.secondaryText
            font.pointSize: Math.max(1, Qt.application.font.pointSize - 2)
            elide: Text.ElideRight
            maximumLineCount: 1
        }
    }
    Label {
        objectName: "peerSearchRow.trailing"
        visible: row.trailing.length > 0
        text: row.trailing
        textFormat: Text.PlainText
        color: AppPalette.blue
        font.pointSize: Math.max(1, Qt.application.font.pointSize - 2)
    }
}
