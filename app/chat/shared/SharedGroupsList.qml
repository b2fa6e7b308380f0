pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Kandro.Ui
import Kandro.SharedContent
import Kandro.Library

// The list behind the groups-in-common row: one line per room, its avatar
// and title; a click anywhere on the line opens the room.
Page {
    id: page

    required property QtObject rooms
    property QtObject profileStore: null

    signal roomOpened(string chatId)

    objectName: "shared.groupsList"
    title: qsTr("Groups in Common")

    ListView {
        objectName: "shared.groupsList.rooms"
        anchors.fill: parent
        model: page.rooms
        // One stop of Tab (see ListRow).
        activeFocusOnTab: true
        keyNavigationEnabled: true
        // A list filled while it was hidden has no current row yet; the
        // keyboard starts at the top.
        onActiveFocusChanged: {
            if (activeFocus && currentIndex < 0 && count > 0)
                currentIndex = 0;
        }
        delegate: ListRow {
            id: line
            required property string chatId
            required property string peerId
            required property string title
            required property string initial

            objectName: "shared.group"
            Accessible.name: line.title
            width: ListView.view.width
            onClicked: page.roomOpened(line.chatId)
            contentItem: RowLayout {
                spacing: 12
                PeerAvatar {
                    kandroId: line.peerId
                    initial: line.initial
                    size: 36
                    tintOpacity: 0.2
                    store: page.profileStore
                }
                Label {
                    Layout.fillWidth: true
                    text: line.title
                    textFormat: Text.PlainText
                    elide: Text.ElideRight
                }
            }
        }
    }
}
