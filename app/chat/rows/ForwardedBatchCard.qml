pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import Kandro.MessageRows
import Kandro.Text
import Kandro.Ui

// The card that stands in a chat's message list for the messages one
// forward action sent: a header saying where they came from, the messages
// as small inner bubbles (the author's name where it changes, the text and
// the time each was first sent) and a footer with the time of the copies
// here and who sent them. `batch` is the list model's `batch` role. The
// actions are functions of the host; an absent one leaves its menu item out.
Item {
    id: card

    required property var batch
    property bool isSelecting: false
    property bool isSelected: false
    // The fill of the user's own cards (the chat's wallpaper tint).
    property color ownColor: Qt.rgba(AppPalette.blue.r, AppPalette.blue.g, AppPalette.blue.b, 0.15)
    property var selectAction: null
    property var forwardAction: null
    property var deleteAction: null
    // Opens a web link of a text; the system's browser when not given.
    property var openLink: null

    // A single tap outside selection mode.
    signal tapped
    // A single tap while the host is selecting.
    signal tappedWhileSelecting

    readonly property bool isOutgoing: batch.isOutgoing === true
    readonly property var rows: batch.rows || []
    readonly property real indicatorSpace: isSelecting ? indicator.width + 8 : 0

    objectName: "chatDetail.forwardBatch." + (batch.batchId || "")
    implicitWidth: 360
    implicitHeight: body.implicitHeight

    MouseArea {
        objectName: "forwardBatch.tapArea"
        z: card.isSelecting ? 1 : 0
        anchors.fill: parent
        acceptedButtons: Qt.LeftButton | Qt.RightButton
        onClicked: mouse => {
            if (mouse.button === Qt.RightButton) {
                card.openMenu(mouse.x, mouse.y);
                return;
            }
            if (card.isSelecting)
                card.tappedWhileSelecting();
            else
                card.tapped();
        }
        onPressAndHold: mouse => card.openMenu(mouse.x, mouse.y)
    }

    function openMenu(x, y) {
        if (!isSelecting && menuEntries.count > 0)
            menu.popup(x, y);
    }

    // Before the card shows another batch: an open menu closes.
    function reset() {
        menu.close();
    }

    Text {
        id: indicator
        objectName: "forwardBatch.selectionIndicator"
        visible: card.isSelecting
        y: 6
        width: 20
        text: card.isSelected ? "\u25C9" : "\u25CB"
        color: card.isSelected ? AppPalette.blue : AppPalette.secondaryText
        font.pixelSize: 17
        horizontalAlignment: Text.AlignHCenter
    }

    Rectangle {
        id: body
        objectName: "forwardBatch.card"
        x: card.indicatorSpace
        width: card.width - card.indicatorSpace
        implicitHeight: content.implicitHeight + 16
        height: implicitHeight
        radius: 12
        clip: true
        color: card.isOutgoing ? card.ownColor : AppPalette.gray5

        Column {
            id: content
            x: 8
            y: 8
            width: parent.width - 16
            spacing: 6

            Row {
                width: parent.width
                spacing: 8

                Rectangle {
                    width: 3
                    height: inner.implicitHeight
                    radius: 1.5
                    color: AppPalette.blue
                }

                Column {
                    id: inner
                    width: parent.width - 11
                    spacing: 6

                    Label {
                        objectName: "forwardBatch.title"
                        Accessible.description: AccessibleIds.of(objectName)
                        text: "\u21AA " + (card.batch.title || "")
                        textFormat: Text.PlainText
                        font.pixelSize: 11
                        color: AppPalette.secondaryText
                    }

                    Repeater {
                        model: card.rows
                        delegate: Item {
                            id: line
                            required property var modelData
                            required property int index
                            readonly property bool fromSender: modelData.fromBatchSender === true
                            objectName: "forwardBatch.row." + index
                            width: inner.width
                            height: bubble.height

                            Rectangle {
                                id: bubble
                                objectName: "forwardBatch.bubble"
                                // A message the batch's sender wrote sits on
                                // the right, leaving at least 32 on the left.
                                x: line.fromSender ? line.width - width : 0
                                width: Math.min(lineColumn.implicitWidth + 16, line.width - 32)
                                height: lineColumn.implicitHeight + 12
                                radius: 10
                                color: line.fromSender ? Qt.rgba(AppPalette.blue.r, AppPalette.blue.g, AppPalette.blue.b, 0.2) : AppPalette.gray4

                                Column {
                                    id: lineColumn
                                    x: 8
                                    y: 6
                                    width: parent.width - 16
                                    spacing: 2

                                    Label {
                                        objectName: "forwardBatch.name"
                                        Accessible.description: AccessibleIds.of(objectName)
                                        visible: line.modelData.showName === true && (line.modelData.forwardedFrom || "") !== ""
                                        text: line.modelData.forwardedFrom || ""
                                        textFormat: Text.PlainText
                                        font.pixelSize: 11
                                        font.bold: true
                                        color: AppPalette.blue
                                    }
                                    FormattedMessageText {
                                        objectName: "forwardBatch.text"
                                        visible: line.modelData.kind === "text"
                                        maximumWidth: line.width - 48
                                        text: visible ? (line.modelData.body || "") : ""
                                        colors.color: AppPalette.windowText
                                        colors.secondaryColor: AppPalette.secondaryText
                                        colors.accentColor: AppPalette.blue
                                        openExternally: function (url) {
                                            if (typeof card.openLink === "function")
                                                card.openLink(url);
                                            else
                                                Qt.openUrlExternally(url);
                                        }
                                    }
                                    Label {
                                        objectName: "forwardBatch.time"
                                        Accessible.description: AccessibleIds.of(objectName)
                                        visible: (line.modelData.forwardedTime || "") !== ""
                                        text: line.modelData.forwardedTime || ""
                                        textFormat: Text.PlainText
                                        font.pixelSize: 10
                                        color: AppPalette.secondaryText
                                    }
                                }
                            }
                        }
                    }
                }
            }

            Label {
                objectName: "forwardBatch.footer"
                Accessible.description: AccessibleIds.of(objectName)
                text: card.batch.footer || ""
                textFormat: Text.PlainText
                font.pixelSize: 10
                color: AppPalette.secondaryText
            }
        }
    }

    ListModel {
        id: menuEntries
    }

    function refreshMenu() {
        menuEntries.clear();
        const offered = [[MessageAction.select, selectAction], [MessageAction.forward, forwardAction],
                         [MessageAction.remove, deleteAction]];
        for (const [name, action] of offered) {
            if (typeof action === "function")
                menuEntries.append({ "name": name, "label": MessageAction.label(name) });
        }
    }
    onSelectActionChanged: refreshMenu()
    onForwardActionChanged: refreshMenu()
    onDeleteActionChanged: refreshMenu()
    Component.onCompleted: refreshMenu()

    Menu {
        id: menu
        objectName: "forwardBatch.menu"

        Repeater {
            model: menuEntries
            delegate: MenuItem {
                required property string name
                required property string label
                objectName: "forwardBatch.menu." + name
                text: label
                onTriggered: {
                    if (name === MessageAction.select)
                        card.selectAction();
                    else if (name === MessageAction.forward)
                        card.forwardAction();
                    else
                        card.deleteAction();
                }
            }
        }
    }
}
