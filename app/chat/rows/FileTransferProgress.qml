pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Kandro.MessageRows
import Kandro.Ui

// A running transfer of a file: bytes done of the total, the speed while one
// is known, a bar and a Cancel button. Follows every change the view model
// publishes.
ColumnLayout {
    id: progressColumn

    required property QtObject transfers
    required property string fileId
    // The announced size: the total until the transfer reports one.
    property real size: 0

    signal cancelRequested

    // Read so that the figures are evaluated again on each change.
    readonly property int revision: transfers ? transfers.revision : 0

    objectName: "file.progress"
    spacing: 4

    Label {
        objectName: "file.progressCount"
        Layout.alignment: Qt.AlignRight
        text: progressColumn.revision, progressColumn.transfers ? progressColumn.transfers.countLine(progressColumn.fileId, progressColumn.size) : ""
        font.pixelSize: 10
        color: AppPalette.secondaryText
    }
    Label {
        objectName: "file.progressSpeed"
        readonly property string speed: progressColumn.revision, progressColumn.transfers ? progressColumn.transfers.speedLine(progressColumn.fileId) : ""
        Layout.alignment: Qt.AlignRight
        visible: speed !== ""
        text: speed
        font.pixelSize: 10
        color: AppPalette.secondaryText
    }
    ProgressBar {
        objectName: "file.progressBar"
        Layout.alignment: Qt.AlignRight
        Layout.preferredWidth: 100
        from: 0
        to: 1
        value: progressColumn.revision, progressColumn.transfers ? progressColumn.transfers.fraction(progressColumn.fileId) : 0
    }
    Button {
        objectName: "file.cancel"
        Layout.alignment: Qt.AlignRight
        text: qsTr("Cancel")
        palette.buttonText: "red"
        onClicked: progressColumn.cancelRequested()
    }
}
