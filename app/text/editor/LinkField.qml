pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts

// The address field of the link popover: Return or Done reports the address,
// Escape reports nothing. It neither checks nor trims what was typed.
Popup {
    id: popup

    property string address
    // Reported with the address, or with null when cancelled.
    signal done(var address)

    padding: 12
    // Kept inside the window, whatever the place it is asked to open at.
    margins: 8
    focus: true
    closePolicy: Popup.CloseOnPressOutside

    onOpened: {
        input.text = popup.address;
        input.forceActiveFocus();
        input.selectAll();
    }

    contentItem: RowLayout {
        spacing: 8
        TextField {
            id: input
            objectName: "richEditor.linkAddress"
            placeholderText: qsTr("Link")
            Accessible.name: placeholderText
            Layout.preferredWidth: 280
            onAccepted: popup.done(text)
            Keys.onEscapePressed: popup.done(null)
        }
        Button {
            objectName: "richEditor.linkDone"
            text: qsTr("Done")
            focusPolicy: Qt.NoFocus
            onClicked: popup.done(input.text)
        }
    }
}
