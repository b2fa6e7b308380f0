pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Kandro.Ui
import Kandro.Encryption

// Two buttons that read a confirmation link from a QR code without a camera:
// from a picture file, or from a picture on the clipboard. A link that was
// read goes to found(); a failed attempt leaves the failure line under the
// buttons until the next attempt finds one.
ColumnLayout {
    id: buttons

    signal found(string link)

    readonly property alias reader: reader

    spacing: 6

    QRCodeReader {
        id: reader
        onFound: link => buttons.found(link)
    }

    RowLayout {
        spacing: 8

        Button {
            objectName: "qr.fromWindow"
            text: qsTr("Read from Picture…")
            enabled: !reader.isReading
            onClicked: reader.pickPicture()
        }
        Button {
            objectName: "qr.fromClipboard"
            text: qsTr("Read from Clipboard")
            onClicked: reader.readClipboard()
        }
    }

    Label {
        objectName: "qr.notFound"
        visible: reader.notFound
        text: qsTr("No QR code was found there")
        color: AppPalette.red
        font.pointSize: 9
    }
}
