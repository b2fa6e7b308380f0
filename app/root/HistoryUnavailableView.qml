import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Kandro.Root
import Kandro.Ui

// The notice over the main window while the chat history could not be
// opened and the app runs on an empty store in memory.
Pane {
    id: notice

    property string reason

    objectName: "historyUnavailable"
    padding: 20
    width: Math.min(460, parent ? parent.width - 40 : 460)
    background: Rectangle {
        radius: 12
        color: AppPalette.gray6
        border.color: AppPalette.gray4
    }

    ColumnLayout {
        width: parent.width
        spacing: 8
        Label {
            Layout.fillWidth: true
            horizontalAlignment: Text.AlignHCenter
            font.bold: true
            font.pointSize: 14
            wrapMode: Text.WordWrap
            text: qsTr("Chat History Could Not Be Opened")
        }
        Label {
            Layout.fillWidth: true
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.WordWrap
            color: AppPalette.secondaryText
            text: notice.reason
        }
    }
}
