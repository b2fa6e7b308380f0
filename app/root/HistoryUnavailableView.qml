pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Kandro.Root
import Kandro.Ui

// The notice over the main window while the chat history could not be
// opened for writing: the app runs on a store in memory that is either empty
// or (`readOnlyCopy`) holds what could be read from the file, and the file is
// left as it was. The reason is the store's error. With a copy, the notice
// sits at the top so that the history under it stays in view.
Pane {
    id: notice

    property string reason
    property bool readOnlyCopy: false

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
            objectName: "historyUnavailableBody"
            Layout.fillWidth: true
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.WordWrap
            text: notice.readOnlyCopy
                  ? qsTr("What could be read is shown. Nothing was deleted and nothing new is written to the file; new messages are kept until the app quits.")
                  : qsTr("Nothing was deleted: the file is kept as it was. New messages are kept until the app quits.")
        }
        Label {
            Layout.fillWidth: true
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.WordWrap
            objectName: "historyUnavailableReason"
            color: AppPalette.secondaryText
            text: notice.reason
        }
    }
}
