import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Kandro.Account
import Kandro.Settings
import Kandro.Ui

// The destructive "Report" row that opens the report sheet for a user or a
// room. Drawn only while the server names a moderation account; each tap
// opens a new sheet.
ListRow {
    id: row

    required property ChatSurface vm
    property string target: "user"
    property string user
    property string room
    // Handed to the sheet: offered as "Leave" after a sent report.
    property var leaveAction: null
    readonly property alias sheet: loader.item

    objectName: "report.row"
    Accessible.name: qsTr("Report")
    Accessible.description: AccessibleIds.of(objectName)
    // The account is read again whenever the connection or the user changes.
    visible: moderation.moderationAccount !== ""
    background: Item {}
    contentItem: RowLayout {
        spacing: 10
        SymbolImage {
            Layout.preferredWidth: 22
            name: "exclamationmark.bubble"
            color: AppPalette.red
            pointSize: 13
        }
        Label {
            Layout.fillWidth: true
            text: qsTr("Report")
            color: AppPalette.red
        }
    }
    onClicked: loader.active = true

    ContactUsModel {
        id: moderation
        vm: row.vm
    }

    Loader {
        id: loader
        active: false
        sourceComponent: ReportSheet {
            target: row.target
            user: row.user
            room: row.room
            leaveAction: row.leaveAction
            Component.onCompleted: open()
            onDismissed: Qt.callLater(() => loader.active = false)
        }
    }
}
