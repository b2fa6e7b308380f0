pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Kandro.Ui

// Shows where a link really leads before it opens, with a warning when the
// link's text names another host. "Open" opens the address without invisible
// characters, and only when it is a web address; both buttons close the sheet.
Popup {
    id: sheet
    objectName: "linkConfirm"

    // A map of FormattedTextItem.readLink.
    required property var link
    property var openExternally: function (url) {
        Qt.openUrlExternally(url);
    }

    modal: true
    focus: true
    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
    width: Math.min(420, parent ? parent.width - 40 : 420)
    height: 240
    x: parent ? Math.round((parent.width - width) / 2) : 0
    y: parent ? Math.round((parent.height - height) / 2) : 0
    padding: 20

    ColumnLayout {
        anchors.fill: parent
        spacing: 14

        Label {
            text: qsTr("Open this link?")
            font.bold: true
            font.pixelSize: 15
        }
        TextEdit {
            objectName: "linkConfirm.address"
            // A screen reader reads where the link leads.
            Accessible.role: Accessible.StaticText
            Accessible.name: text
            Accessible.description: AccessibleIds.of(objectName)
            Layout.fillWidth: true
            text: sheet.link.clean
            textFormat: TextEdit.PlainText
            readOnly: true
            selectByMouse: true
            wrapMode: TextEdit.WrapAnywhere
            font.family: "monospace"
            font.pixelSize: 12
            color: sheet.palette.text
        }
        RowLayout {
            objectName: "linkConfirm.warning"
            visible: sheet.link.claimedHost !== ""
            Layout.fillWidth: true
            spacing: 6

            Label {
                text: "\u26A0"
                color: "#FF9500"
            }
            Label {
                Layout.fillWidth: true
                text: qsTr("The link's text shows %1, but it leads elsewhere").arg(sheet.link.claimedHost)
                color: "#FF9500"
                wrapMode: Text.Wrap
            }
        }
        Item {
            Layout.fillHeight: true
        }
        RowLayout {
            Layout.fillWidth: true

            Button {
                objectName: "linkConfirm.cancel"
                text: qsTr("Cancel")
                onClicked: sheet.close()
            }
            Item {
                Layout.fillWidth: true
            }
            Button {
                objectName: "linkConfirm.open"
                text: qsTr("Open")
                highlighted: true
                onClicked: {
                    if (sheet.link.openable)
                        sheet.openExternally(sheet.link.clean);
                    sheet.close();
                }
            }
        }
    }
}
