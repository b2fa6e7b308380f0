pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Kandro.Ui
import Kandro.MediaFiles

// The tile that opens the choice of pictures and videos. What the user
// chooses goes into `selectedItems`; the owner watches it and loads the
// files.
Control {
    id: tile

    property alias selectedItems: picker.selectedItems
    property alias maxSelectionCount: picker.maxSelectionCount
    // The back end, for an owner (or a test) that hands in its own dialogs.
    readonly property PhotoPicker picker: picker

    objectName: "photoPicker"
    padding: 12
    hoverEnabled: true

    PhotoPicker {
        id: picker
    }

    // The stack keeps its own height, centred in whatever room it is given.
    contentItem: Item {
        implicitWidth: column.implicitWidth
        implicitHeight: column.implicitHeight

        ColumnLayout {
            id: column
            width: parent.width
            anchors.verticalCenter: parent.verticalCenter
            spacing: 16

            Text {
                objectName: "photoPicker.symbol"
                Layout.alignment: Qt.AlignHCenter
                text: "\u{1F5BC}\uFE0E"
                font.pixelSize: 48
                color: AppPalette.secondaryText
            }
            Label {
                objectName: "photoPicker.title"
                Layout.fillWidth: true
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.WordWrap
                text: qsTr("Select photos or videos")
                font.bold: true
                font.pixelSize: 15
            }
            Label {
                objectName: "photoPicker.hint"
                Layout.fillWidth: true
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.WordWrap
                text: qsTr("Click to browse your library \u2014 you can select several at once")
                font.pixelSize: 11
                color: AppPalette.secondaryText
            }
        }
    }

    TapHandler {
        onTapped: picker.open()
    }
}
