pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Kandro.Library
import Kandro.Settings
import Kandro.Ui

// The hub's row for the user's own profile: the avatar, the name or the id,
// and below it the id or the invitation to fill in the profile.
ListRow {
    id: row

    property string kandroId
    // A `ProfileStore`; the app's own when not given.
    property var store: null
    // The profile's full name; empty while the profile has none.
    readonly property string fullName: ownProfile.fullName

    objectName: "settings.profile"
    // Read as its two lines: the name or the id, then what is below it.
    Accessible.name: (fullName !== "" ? fullName : kandroId) + ", "
                     + (fullName !== "" ? kandroId : qsTr("Profile, photo and details"))
    Accessible.description: AccessibleIds.of(objectName)
    leftPadding: 14
    rightPadding: 14
    topPadding: 4
    bottomPadding: 4

    OwnProfileSource {
        id: ownProfile
        kandroId: row.kandroId
        store: row.store
    }

    contentItem: RowLayout {
        spacing: 14
        PeerAvatar {
            kandroId: row.kandroId
            initial: (row.fullName !== "" ? row.fullName : row.kandroId).charAt(0).toUpperCase()
            size: 60
        }
        ColumnLayout {
            Layout.fillWidth: true
            spacing: 2
            Label {
                objectName: "settings.profile.title"
                Layout.fillWidth: true
                text: row.fullName !== "" ? row.fullName : row.kandroId
                textFormat: Text.PlainText
                font.pointSize: 14
                font.weight: Font.DemiBold
                elide: Text.ElideRight
                maximumLineCount: 1
            }
            Label {
                objectName: "settings.profile.subtitle"
                Layout.fillWidth: true
                text: row.fullName !== "" ? row.kandroId : qsTr("Profile, photo and details")
                textFormat: Text.PlainText
                color: AppPalette.secondaryText
                elide: Text.ElideRight
                maximumLineCount: 1
            }
        }
    }
}
