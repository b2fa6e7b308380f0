pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Kandro.ChatList
import Kandro.Library
import Kandro.Profile
import Kandro.Ui

// The people and channels that the service found for the search text, below
// the chats: "Also on Kandro" and "Channels", each only when not empty.
// A Column, not a ColumnLayout: a Qt Quick Layout keeps the found rows that a
// search's answer removed in its arrangement until its next polish, and the
// list moves its footer (re-arranging the layout) before that, over rows
// already deleted. A positioner lets go of a removed row at once.
Column {
    id: sections

    required property ChatListModel model
    signal channelChosen(string roomId)

    component SectionHeader: Label {
        width: sections.width
        topPadding: 10
        leftPadding: 12
        font.bold: true
        color: AppPalette.secondaryText
    }

    SectionHeader {
        objectName: "chat.list.foundPeopleHeader"
        visible: sections.model.search.foundPeople.length > 0
        text: qsTr("Also on Kandro")
    }
    Repeater {
        model: sections.model.search.foundPeople
        delegate: ListRow {
            id: person
            required property string modelData
            objectName: "chat.list.foundPerson." + modelData
            width: sections.width
            onClicked: sections.model.openFoundPerson(modelData)
            contentItem: PeerSearchRow {
                username: person.modelData
            }
        }
    }

    SectionHeader {
        objectName: "chat.list.foundChannelsHeader"
        visible: sections.model.search.foundChannels.length > 0
        text: qsTr("Channels")
    }
    Repeater {
        model: sections.model.search.foundChannels
        delegate: ListRow {
            id: channel
            required property var modelData
            objectName: "chat.list.foundChannel." + modelData.roomId
            width: sections.width
            onClicked: sections.channelChosen(modelData.roomId)
            contentItem: RowLayout {
                spacing: 12
                PeerAvatar {
                    kandroId: channel.modelData.roomId
                    initial: channel.modelData.initial
                }
                ColumnLayout {
                    Layout.fillWidth: true
                    spacing: 2
                    Label {
                        Layout.fillWidth: true
                        text: channel.modelData.title
                        textFormat: Text.PlainText
                        font.bold: true
                        elide: Text.ElideRight
                        maximumLineCount: 1
                    }
                    Label {
                        Layout.fillWidth: true
                        text: (channel.modelData.members === 1 ? qsTr("%1 subscriber") : qsTr("%1 subscribers")).arg(channel.modelData.members)
                        color: AppPalette.secondaryText
                        maximumLineCount: 1
                    }
                }
            }
        }
    }
}
