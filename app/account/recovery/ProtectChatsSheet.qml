import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Kandro.Account
import Kandro.Recovery
import Kandro.Ui

// The offer to protect the chats with a recovery phrase: an invitation with
// "Create" (the new recovery phrase screen takes its place, with Cancel) and
// "Later".
// The window's encryption prompts decide when it is due and record the offer
// before they show the sheet (EncryptionPromptsModel.protecting).
Dialog {
    id: sheet

    property bool shown: false
    property bool creating: false

    signal dismissed

    objectName: "protect.sheet"
    parent: Overlay.overlay
    anchors.centerIn: parent
    modal: true
    width: Math.min(520, parent ? parent.width - 40 : 520)
    padding: 24
    closePolicy: Popup.CloseOnEscape
    onShownChanged: shown ? open() : close()
    onAboutToShow: creating = false
    // The new phrase screen goes with the sheet, and the password typed in it.
    onClosed: {
        creating = false;
        dismissed();
    }

    // As tall as what it shows; the new phrase screen fits a window.
    contentItem: ColumnLayout {
        id: body
        spacing: 0
        ColumnLayout {
            id: invitation
            visible: !sheet.creating
            Layout.fillWidth: true
            spacing: 20
            SymbolImage {
                Layout.alignment: Qt.AlignHCenter
                name: "lock.shield.fill"
                color: AppPalette.blue
                pointSize: 36
            }
            Label {
                Layout.alignment: Qt.AlignHCenter
                text: qsTr("Protect Your Chats")
                font.bold: true
                font.pointSize: 16
            }
            Label {
                Layout.fillWidth: true
                wrapMode: Text.WordWrap
                horizontalAlignment: Text.AlignHCenter
                text: qsTr("To get your chats back if you lose this computer, you need a new recovery phrase. It takes a minute.")
            }
            Button {
                objectName: "protect.create"
                Layout.fillWidth: true
                highlighted: true
                text: qsTr("Create")
                onClicked: sheet.creating = true
            }
            Button {
                objectName: "protect.later"
                Layout.fillWidth: true
                flat: true
                text: qsTr("Later")
                onClicked: sheet.close()
            }
        }
        Loader {
            id: creator
            Layout.fillWidth: true
            active: sheet.creating
            visible: active
            sourceComponent: NewRecoveryPhraseView {
                onDone: sheet.close()
            }
        }
        // The way back out of the new phrase screen, as Escape and the chat
        // backup sheet's Cancel give.
        Button {
            objectName: "protect.cancel"
            Layout.fillWidth: true
            Layout.topMargin: 12
            visible: sheet.creating
            flat: true
            text: qsTr("Cancel")
            onClicked: sheet.close()
        }
    }
}
