pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Kandro.Account
import Kandro.Ui

// One credential of a new account: its title, its value in a monospaced,
// selectable text (only while the card shows), the green "Copied" mark while
// `copied`, and a copy button with a 44-point hit area.
Rectangle {
    id: card

    property string title
    property string value
    property bool copied: false

    signal copyRequested

    implicitHeight: column.implicitHeight + 20
    radius: 8
    color: AppPalette.panelBackground

    ColumnLayout {
        id: column
        anchors.fill: parent
        anchors.margins: 10
        spacing: 4

        Label {
            text: card.title
            font.pointSize: 9
            color: AppPalette.secondaryText
        }
        RowLayout {
            Layout.fillWidth: true
            TextEdit {
                objectName: "credential.value"
                // What shows holds the credential only while the card is on
                // screen: a hidden card gives a screen reader nothing.
                readonly property string shown: card.visible ? card.value : ""
                // Read out as the value, under the card's identifier.
                Accessible.role: Accessible.StaticText
                Accessible.name: shown
                Accessible.description: AccessibleIds.of(card.objectName)
                Layout.fillWidth: true
                text: shown
                readOnly: true
                selectByMouse: true
                wrapMode: TextEdit.WrapAnywhere
                font.family: "monospace"
                color: palette.text
            }
            Label {
                objectName: "credential.copied"
                visible: card.copied
                text: qsTr("Copied")
                font.pointSize: 9
                color: "#34c759"
            }
            ToolButton {
                objectName: "credential.copy"
                Accessible.name: qsTr("Copy")
                flat: true
                focusPolicy: Qt.NoFocus
                Layout.preferredWidth: 44
                Layout.preferredHeight: 44
                onClicked: card.copyRequested()
                contentItem: SymbolImage {
                    name: "doc.on.doc"
                    color: AppPalette.blue
                    pointSize: 10
                }
            }
        }
    }
}
