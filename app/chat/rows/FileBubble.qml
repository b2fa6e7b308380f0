import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Kandro.MessageRows
import Kandro.Ui

// A file sent as a document: its name, a line with its size and transfer
// state, and on the trailing side the one control its state calls for
// (Resend, the expired note, Download, the progress column or Open).
RowLayout {
    id: fileRow

    required property string fileId
    required property string name
    property real size: 0
    property string sender: ""
    // "idle", "downloading", "uploaded" or "done".
    property string state: "idle"
    property string localPath: ""
    // The chat's `FileTransfers`; without it the row offers nothing but
    // its information.
    property QtObject transfers: null

    readonly property int revision: transfers ? transfers.revision : 0
    readonly property string control: revision, transfers ? transfers.control(state, fileId, sender, localPath) : "none"

    objectName: "file.row." + fileId
    spacing: 8

    ColumnLayout {
        Layout.fillWidth: true
        spacing: 2
        Label {
            objectName: "file.name"
            Layout.fillWidth: true
            text: "\uD83D\uDCCE " + RowTexts.fileName(fileRow.name)
            textFormat: Text.PlainText
            elide: Text.ElideMiddle
            font.bold: true
        }
        Label {
            objectName: "file.info"
            text: fileRow.revision, fileRow.transfers ? fileRow.transfers.infoLine(fileRow.size, fileRow.state, fileRow.fileId) : ""
            textFormat: Text.PlainText
            font.pixelSize: 11
            color: AppPalette.secondaryText
        }
    }

    Button {
        objectName: "message.resend"
        visible: fileRow.control === "resend"
        text: qsTr("Resend")
        onClicked: fileRow.transfers.resend(fileRow.fileId, fileRow.name)
    }
    Label {
        objectName: "file.expired"
        visible: fileRow.control === "expiredNote"
        text: qsTr("File expired")
        font.pixelSize: 11
        color: AppPalette.secondaryText
    }
    Button {
        objectName: "file.download"
        visible: fileRow.control === "download"
        text: qsTr("Download")
        // The view model ignores a second click while the download runs.
        onClicked: fileRow.transfers.download(fileRow.fileId)
    }
    Button {
        objectName: "file.open"
        visible: fileRow.control === "open"
        text: qsTr("Open")
        palette.buttonText: "green"
        onClicked: fileRow.transfers.openFile(fileRow.transfers.openPath(fileRow.fileId, fileRow.localPath))
    }
    Loader {
        active: fileRow.control === "downloadProgress" || fileRow.control === "uploadProgress"
        visible: active
        sourceComponent: FileTransferProgress {
            transfers: fileRow.transfers
            fileId: fileRow.fileId
            size: fileRow.size
            onCancelRequested: {
                if (fileRow.control === "uploadProgress")
                    fileRow.transfers.cancelUpload(fileRow.fileId);
                else
                    fileRow.transfers.cancelDownload(fileRow.fileId);
            }
        }
    }
}
