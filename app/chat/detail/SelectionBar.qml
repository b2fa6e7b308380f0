pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Kandro.ChatDetail
import Kandro.MessageRows
import Kandro.Ui

// The bar that stands in place of the composer while messages are selected:
// Forward, Quote and Copy, the number selected, and Delete. Every button
// waits for a selection; Forward and Delete keep it for the sheet or the
// dialog they open.
Pane {
    id: bar

    // The screen's selection (`ChatDetailState.selection`).
    required property ChatScreenSelection selection
    readonly property int selected: selection.selectedMessageIds.length

    objectName: "chatDetail.selectionBar"
    leftPadding: 24
    rightPadding: 24
    topPadding: 10
    bottomPadding: 10
    background: Rectangle {
        color: AppPalette.windowColor
        Rectangle {
            width: parent.width
            height: 1
            color: AppPalette.gray4
        }
    }

    RowLayout {
        anchors.fill: parent
        spacing: 24

        BarButton {
            objectName: "chatDetail.selection.forward"
            symbol: "\u21AA"
            text: RowTexts.text("Forward")
            onClicked: bar.selection.requestForward(bar.selection.selectedMessageIds)
        }
        BarButton {
            objectName: "chatDetail.selection.quote"
            symbol: "\u201C"
            text: RowTexts.text("Quote")
            onClicked: bar.selection.quoteSelected()
        }
        BarButton {
            objectName: "chatDetail.selection.copy"
            symbol: "\uD83D\uDCCB"
            text: RowTexts.text("Copy")
            onClicked: bar.selection.copySelected()
        }
        Item {
            Layout.fillWidth: true
        }
        Label {
            objectName: "chatDetail.selection.count"
            text: RowTexts.text("%lld selected").replace("%lld", bar.selected)
            font.pixelSize: 12
            color: AppPalette.secondaryText
        }
        Item {
            Layout.fillWidth: true
        }
        BarButton {
            objectName: "chatDetail.selection.delete"
            symbol: "\uD83D\uDDD1"
            text: RowTexts.text("Delete")
            destructive: true
            onClicked: bar.selection.showDeleteScopeDialog = true
        }
    }

    component BarButton: ToolButton {
        id: button
        property string symbol: ""
        property bool destructive: false
        enabled: bar.selected > 0
        contentItem: Column {
            spacing: 2
            Label {
                anchors.horizontalCenter: parent.horizontalCenter
                text: button.symbol
                font.pixelSize: 16
                color: button.destructive ? AppPalette.red : AppPalette.blue
                opacity: button.enabled ? 1 : 0.4
            }
            Label {
                anchors.horizontalCenter: parent.horizontalCenter
                text: button.text
                font.pixelSize: 10
                color: button.destructive ? AppPalette.red : AppPalette.blue
                opacity: button.enabled ? 1 : 0.4
            }
        }
    }
}
