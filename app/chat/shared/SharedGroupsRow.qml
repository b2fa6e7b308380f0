pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Kandro.Account
import Kandro.SharedContent
import Kandro.Ui

// The groups the signed-in user has in common with `userId`: a row with
// their number, disabled while there are none, that opens their list. The
// host calls `load()` when the row comes into view.
ListRow {
    id: row

    property var appViewModel: null
    property string userId
    readonly property alias rooms: groups

    signal listOpened

    function load() {
        groups.load();
    }

    objectName: "shared.groups"
    Accessible.name: qsTr("Groups in Common") + ", " + groups.count
    Accessible.description: AccessibleIds.of(objectName)
    enabled: groups.count > 0
    onClicked: row.listOpened()

    SharedGroupsModel {
        id: groups
        appViewModel: row.appViewModel
        userId: row.userId
    }

    contentItem: RowLayout {
        spacing: 8
        SymbolImage {
            name: "person.2"
            color: AppPalette.blue
        }
        Label {
            Layout.fillWidth: true
            text: qsTr("Groups in Common")
        }
        Label {
            objectName: "shared.groups.count"
            text: String(groups.count)
            color: AppPalette.secondaryText
        }
    }
}
