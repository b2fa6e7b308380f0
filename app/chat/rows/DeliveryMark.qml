pragma ComponentBehavior: Bound
import QtQuick
import Kandro.MessageRows
import Kandro.Ui

// How far an outgoing message got: a clock while pending, one grey tick when
// sent, one blue tick when delivered, two overlapping blue ticks when read,
// and a red error disc when it could not be sent.
Item {
    id: deliveryMark

    // "pending", "sent", "delivered", "read" or "notSent".
    property string mark

    objectName: "deliveryMark." + mark
    // Read as one thing, by how far the message got, not as its tick glyphs.
    Accessible.role: Accessible.StaticText
    Accessible.name: {
        switch (mark) {
        case "pending":
            return RowTexts.text("Waiting");
        case "sent":
            return RowTexts.text("Sent");
        case "delivered":
            return RowTexts.text("Delivered");
        case "read":
            return RowTexts.text("Read");
        case "notSent":
            return RowTexts.text("Not Sent");
        default:
            return "";
        }
    }
    Accessible.description: AccessibleIds.of(objectName)
    implicitWidth: mark === "notSent" ? 13 : ticks.implicitWidth
    implicitHeight: mark === "notSent" ? 13 : ticks.implicitHeight

    readonly property color tint: mark === "delivered" || mark === "read" ? AppPalette.blue : AppPalette.secondaryText

    Row {
        id: ticks
        visible: deliveryMark.mark !== "notSent"
        anchors.centerIn: parent
        spacing: -5

        Repeater {
            model: deliveryMark.mark === "read" ? 2 : 1
            Text {
                Accessible.ignored: true
                text: deliveryMark.mark === "pending" ? "\u25F7" : "\u2713"
                color: deliveryMark.tint
                font.pixelSize: 11
                font.weight: Font.DemiBold
            }
        }
    }

    Rectangle {
        visible: deliveryMark.mark === "notSent"
        anchors.centerIn: parent
        width: 13
        height: 13
        radius: 6.5
        color: AppPalette.red

        Text {
            Accessible.ignored: true
            anchors.centerIn: parent
            text: "!"
            color: "white"
            font.pixelSize: 10
            font.bold: true
        }
    }
}
