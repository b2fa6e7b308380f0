import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Kandro.Account
import Kandro.Ui

// Block or unblock one peer. Blocking asks first; unblocking does not.
// Shows nothing while the server offers no block list.
ColumnLayout {
    id: row

    property string peer
    property bool blocked: false
    property bool available: false

    signal blockRequested(bool blocked)

    visible: available
    spacing: 0

    ListRow {
        objectName: row.blocked ? "block.unblock" : "block.block"
        Accessible.name: row.blocked ? qsTr("Unblock") : qsTr("Block")
        Accessible.description: AccessibleIds.of(objectName)
        Layout.fillWidth: true
        contentItem: RowLayout {
            spacing: 8
            SymbolImage {
                name: row.blocked ? "hand.raised.slash" : "hand.raised"
                color: row.blocked ? AppPalette.blue : AppPalette.red
            }
            Label {
                Layout.fillWidth: true
                text: row.blocked ? qsTr("Unblock") : qsTr("Block")
                color: row.blocked ? AppPalette.blue : AppPalette.red
            }
        }
        onClicked: row.blocked ? row.blockRequested(false) : confirm.open()
    }

    Dialog {
        id: confirm
        objectName: "block.confirm"
        parent: Overlay.overlay
        anchors.centerIn: parent
        width: Math.min(420, parent ? parent.width - 40 : 420)
        modal: true
        title: qsTr("Block %1?").arg(row.peer)
        Label {
            width: confirm.availableWidth
            wrapMode: Text.Wrap
            text: qsTr("They will not be able to message or call you and will not see when you are online. They are not told.")
        }
        footer: DialogButtonBox {
            Button {
                objectName: "block.confirm.block"
                text: qsTr("Block")
                DialogButtonBox.buttonRole: DialogButtonBox.AcceptRole
            }
            Button {
                text: qsTr("Cancel")
                DialogButtonBox.buttonRole: DialogButtonBox.RejectRole
            }
        }
        onAccepted: row.blockRequested(true)
    }
}
