import QtQuick
import QtQuick.Controls
import Kandro.Ui

// The buttons that answer an action card: one per item, in the card's
// order, titled as the card writes them. A destructive item asks first; the
// owner hears `chosen` only for a choice the user made and, when it is
// destructive, confirmed, with the item as the card holds it.
// A Row, not a RowLayout: an answered card takes its buttons away, and a Quick
// layout would arrange a removed button again, already deleted, when the
// message list moves the row before the layout's polish.
Row {
    id: buttons

    // {of, items: [{id, title, destructive}]}; only `items` is read.
    property var card: null
    // The destructive item waiting for confirmation; null while none.
    property var asking: null
    readonly property alias confirmDialog: confirm

    signal chosen(var item)

    function isDestructive(item) {
        return item.destructive === true;
    }
    // Before the buttons answer another card: a confirmation being asked
    // closes.
    function reset() {
        confirm.close();
        asking = null;
    }
    function tap(item) {
        if (isDestructive(item)) {
            asking = item;
            confirm.open();
        } else {
            chosen(item);
        }
    }

    objectName: "card.buttons"
    spacing: 8

    Repeater {
        model: buttons.card && buttons.card.items ? buttons.card.items : []
        delegate: Button {
            id: button
            required property var modelData
            objectName: "card." + modelData.id
            // Whole pixels, as a layout would give: the titles stay on the
            // pixel grid.
            width: Math.ceil(implicitWidth)
            height: Math.ceil(implicitHeight)
            flat: false
            contentItem: Label {
                text: button.modelData.title
                textFormat: Text.PlainText
                font.weight: Font.DemiBold
                color: buttons.isDestructive(button.modelData) ? AppPalette.red : AppPalette.blue
                horizontalAlignment: Text.AlignHCenter
                verticalAlignment: Text.AlignVCenter
            }
            onClicked: buttons.tap(modelData)
        }
    }

    Dialog {
        id: confirm
        objectName: "card.confirm"
        parent: Overlay.overlay
        anchors.centerIn: parent
        modal: true
        width: Math.min(360, parent ? parent.width - 40 : 360)
        title: buttons.asking ? buttons.asking.title : ""
        // Any way out leaves the row idle.
        onClosed: buttons.asking = null

        footer: DialogButtonBox {
            Button {
                Accessible.name: buttons.asking ? buttons.asking.title : ""
                objectName: "card.confirm.choose"
                contentItem: Label {
                    text: buttons.asking ? buttons.asking.title : ""
                    textFormat: Text.PlainText
                    color: AppPalette.red
                    horizontalAlignment: Text.AlignHCenter
                    verticalAlignment: Text.AlignVCenter
                }
                DialogButtonBox.buttonRole: DialogButtonBox.DestructiveRole
                onClicked: {
                    const item = buttons.asking;
                    confirm.close();
                    if (item)
                        buttons.chosen(item);
                }
            }
            Button {
                objectName: "card.confirm.cancel"
                text: qsTr("Cancel")
                DialogButtonBox.buttonRole: DialogButtonBox.RejectRole
                onClicked: confirm.close()
            }
        }
    }
}
