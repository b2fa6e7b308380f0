pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Kandro.Groups
import Kandro.Library
import Kandro.Profile
import Kandro.Ui

// The people picker: "Find people" with its search field and limit note,
// then the chosen people, the matching contacts and the people the service
// found. The host owns the chosen ids: it binds `selected` and stores what
// `selectedEdited` hands it (see GroupMemberPickerModel).
ColumnLayout {
    id: picker

    property var appViewModel: null
    property var chatViewModel: null
    property var selected: []
    property var excluded: []
    property int limit: 100
    readonly property alias model: pick

    signal selectedEdited(var ids)

    objectName: "groupMembers"
    spacing: 4
    Component.onDestruction: pick.disappear()

    GroupMemberPickerModel {
        id: pick
        appViewModel: picker.appViewModel
        chatViewModel: picker.chatViewModel
        selected: picker.selected
        excluded: picker.excluded
        limit: picker.limit
        onSelectedEdited: ids => picker.selectedEdited(ids)
    }

    component Header: Label {
        Layout.topMargin: 10
        Layout.leftMargin: 16
        font.bold: true
        color: AppPalette.secondaryText
    }

    component PersonRow: ListRow {
        id: personRow
        required property var modelData
        property bool marked: false
        property string prefix: "groupMembers.row."
        objectName: prefix + modelData.kandroId
        Accessible.name: modelData.title
        Accessible.description: AccessibleIds.of(objectName)
        Layout.fillWidth: true
        onClicked: pick.toggle(modelData.kandroId)
        contentItem: RowLayout {
            spacing: 12
            PeerAvatar {
                kandroId: personRow.modelData.kandroId
                initial: personRow.modelData.initial
                tint: "#34C759"
                size: 36
            }
            ColumnLayout {
                spacing: 2
                Layout.fillWidth: true
                Label {
                    text: personRow.modelData.title
                    textFormat: Text.PlainText
                    elide: Text.ElideRight
                    Layout.fillWidth: true
                }
                Label {
                    visible: personRow.modelData.showsId
                    text: personRow.modelData.kandroId
                    textFormat: Text.PlainText
                    font.pixelSize: 12
                    color: AppPalette.secondaryText
                }
            }
            Label {
                text: personRow.marked ? "\u25C9" : "\u25CB"
                color: personRow.marked ? AppPalette.blue : AppPalette.secondaryText
                font.pixelSize: 18
            }
        }
    }

    Header {
        text: qsTr("Find people")
    }
    TextField {
        objectName: "groupMembers.search"
        Layout.fillWidth: true
        Layout.leftMargin: 12
        Layout.rightMargin: 12
        placeholderText: qsTr("Name or Kandro ID")
        Accessible.name: placeholderText
        inputMethodHints: Qt.ImhNoPredictiveText | Qt.ImhNoAutoUppercase
        text: pick.query
        onTextEdited: pick.query = text
    }
    Label {
        objectName: "groupMembers.limitNote"
        Layout.leftMargin: 16
        visible: text.length > 0
        text: pick.limitNote
        font.pixelSize: 12
        color: AppPalette.secondaryText
    }

    Header {
        objectName: "groupMembers.selectedHeader"
        visible: pick.selectedRows.length > 0
        text: qsTr("Selected (%1)").arg(pick.selectedRows.length)
    }
    Repeater {
        model: pick.selectedRows
        delegate: PersonRow {
            marked: true
        }
    }

    Header {
        visible: pick.visibleContacts.length > 0
        text: qsTr("Contacts")
    }
    Repeater {
        model: pick.visibleContacts
        delegate: PersonRow {}
    }

    Header {
        visible: pick.foundIds.length > 0
        text: qsTr("Also on Kandro")
    }
    Repeater {
        model: pick.foundIds
        delegate: ListRow {
            id: foundRow
            required property string modelData
            objectName: "groupMembers.found." + modelData
            Accessible.name: modelData
            Accessible.description: AccessibleIds.of(objectName)
            Layout.fillWidth: true
            onClicked: pick.toggle(modelData)
            contentItem: PeerSearchRow {
                username: foundRow.modelData
            }
        }
    }
}
