import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Kandro.Ui
import Kandro.Encryption

// The bar a chat shows in place of the composer while this device still has
// to be linked: its button opens this device's link screen in a sheet, which
// closes with "Close" or once the screen closes itself (the state turned
// "ready").
Item {
    id: bar

    // The sheet is shown; lives as long as the bar.
    property bool showing: false
    readonly property alias sheet: sheet
    readonly property alias button: button

    implicitHeight: button.implicitHeight + 24

    Button {
        id: button
        objectName: "chatDetail.linkDevice"
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.verticalCenter: parent.verticalCenter
        anchors.leftMargin: 12
        anchors.rightMargin: 12
        text: qsTr("Link this device to send")
        onClicked: bar.showing = true

        contentItem: RowLayout {
            spacing: 6
            Item {
                Layout.fillWidth: true
            }
            Label {
                text: "🔒"
                color: AppPalette.blue
            }
            Label {
                text: button.text
                color: AppPalette.blue
            }
            Item {
                Layout.fillWidth: true
            }
        }
    }

    Dialog {
        id: sheet
        objectName: "chatDetail.linkSheet"
        parent: Overlay.overlay
        anchors.centerIn: parent
        modal: true
        focus: true
        closePolicy: Popup.CloseOnEscape
        padding: 0
        visible: bar.showing
        width: Math.min(560, parent ? parent.width - 40 : 560)
        height: Math.min(760, parent ? parent.height - 40 : 760)
        // Escape, or any other way the sheet goes, ends `showing` too.
        onClosed: bar.showing = false

        header: ToolBar {
            RowLayout {
                anchors.fill: parent
                ToolButton {
                    objectName: "chatDetail.linkClose"
                    text: qsTr("Close")
                    onClicked: bar.showing = false
                }
                Label {
                    Layout.fillWidth: true
                    text: qsTr("Link This Device")
                    font.bold: true
                    horizontalAlignment: Text.AlignHCenter
                }
                Item {
                    Layout.preferredWidth: 60
                }
            }
        }

        // A new screen each time the sheet opens: it asks for a code again.
        contentItem: Loader {
            active: sheet.visible
            sourceComponent: LinkThisDeviceView {
                onCloseRequested: bar.showing = false
            }
        }
    }
}
