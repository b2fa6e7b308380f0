import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Kandro.Library
import Kandro.MessageRows

// Any emoji of the catalogue as a reaction: the emoji picker alone, titled
// "Reaction", with Cancel. A pick goes to `picked` and closes the sheet.
Popup {
    id: sheet

    signal picked(string emoji)

    objectName: "reactions.sheet"
    parent: Overlay.overlay
    anchors.centerIn: parent
    modal: true
    width: 400
    height: 440
    padding: 0
    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside

    contentItem: ColumnLayout {
        spacing: 0
        RowLayout {
            Layout.fillWidth: true
            Layout.margins: 8
            Button {
                objectName: "reactions.sheet.cancel"
                flat: true
                text: RowTexts.text("Cancel")
                onClicked: sheet.close()
            }
            Label {
                Layout.fillWidth: true
                horizontalAlignment: Text.AlignHCenter
                font.bold: true
                text: RowTexts.text("Reaction")
            }
            // Balances the Cancel button so the title stays centred.
            Item {
                implicitWidth: 60
            }
        }
        Loader {
            Layout.fillWidth: true
            Layout.fillHeight: true
            active: sheet.visible
            sourceComponent: MediaPickerPanel {
                tabs: ["emoji"]
                onPicked: (kind, value) => {
                    if (kind !== "emoji")
                        return;
                    sheet.picked(value);
                    sheet.close();
                }
            }
        }
    }
}
