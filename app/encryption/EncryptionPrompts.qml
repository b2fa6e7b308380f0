import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Kandro.Ui
import Kandro.Encryption
import Kandro.Recovery

// The encryption prompts the main window raises over whatever it shows: the
// "Encryption Is On" notice after this device made the account's key, and
// the link sheet the first time this device's state turns "needs_link", and
// the offer to protect the chats with a recovery phrase a minute after the
// state turns "ready" (when the offer is due; the model stores its time).
Item {
    id: prompts

    // True while a call rings in the window, or another prompt of the window
    // is in front: the prompts wait, so that no sheet stands between the user
    // and the answer and none is stacked over another.
    property bool held: false
    // Whether one of the prompts has something to show.
    readonly property bool wanted: promptsModel.showUpdateOtherDevices || promptsModel.linking
                                   || promptsModel.protecting

    readonly property alias model: promptsModel
    readonly property alias notice: notice
    readonly property alias linkSheet: linkSheet
    readonly property alias protectSheet: protectSheet

    EncryptionPromptsModel {
        id: promptsModel
    }

    Dialog {
        id: notice
        objectName: "e2ee.notice"
        parent: Overlay.overlay
        anchors.centerIn: parent
        modal: true
        focus: true
        visible: promptsModel.showUpdateOtherDevices && !prompts.held
        width: Math.min(400, parent ? parent.width - 40 : 400)
        title: qsTr("Encryption Is On")
        header: AlertTitle {
            dialog: notice
        }
        // Put aside while held, the notice comes back afterwards.
        onClosed: if (!prompts.held)
            promptsModel.showUpdateOtherDevices = false

        Label {
            width: notice.availableWidth
            wrapMode: Text.WordWrap
            text: qsTr("Your direct chats are now end-to-end encrypted. Update Kandro on your other devices: older versions can no longer connect to this account.")
        }

        footer: DialogButtonBox {
            Button {
                objectName: "e2ee.noticeOk"
                text: qsTr("OK")
                DialogButtonBox.buttonRole: DialogButtonBox.AcceptRole
                onClicked: notice.close()
            }
        }
    }

    Dialog {
        id: linkSheet
        objectName: "e2ee.linkSheet"
        parent: Overlay.overlay
        anchors.centerIn: parent
        modal: true
        focus: true
        closePolicy: Popup.CloseOnEscape
        padding: 0
        // After the notice, one sheet at a time.
        visible: promptsModel.linking && !prompts.held && !promptsModel.showUpdateOtherDevices
        width: Math.min(560, parent ? parent.width - 40 : 560)
        height: Math.min(760, parent ? parent.height - 40 : 760)
        onClosed: if (!prompts.held && !promptsModel.showUpdateOtherDevices)
            promptsModel.linking = false

        header: ToolBar {
            RowLayout {
                anchors.fill: parent
                ToolButton {
                    objectName: "e2ee.later"
                    text: qsTr("Later")
                    onClicked: promptsModel.linking = false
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

        // A new screen each time the sheet opens.
        contentItem: Loader {
            active: linkSheet.visible
            sourceComponent: LinkThisDeviceView {
                onCloseRequested: promptsModel.linking = false
            }
        }
    }

    ProtectChatsSheet {
        id: protectSheet
        shown: promptsModel.protecting && !prompts.held && !promptsModel.showUpdateOtherDevices
        // Closed for a ringing call or another prompt, the offer waits
        // instead of going away.
        onDismissed: if (!prompts.held && !promptsModel.showUpdateOtherDevices)
            promptsModel.protecting = false
    }
}
