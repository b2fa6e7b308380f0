pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Kandro.Account
import Kandro.Calls
import Kandro.Ui

// One call of the history: the selection mark in selection mode, the status
// icon, the name and the duration or status word, the kind and the time of
// day. Taps and long presses belong to the screen.
Item {
    id: row

    required property string displayName
    required property string iconName
    required property string iconColor
    required property string detailText
    required property string kindSymbol
    required property string timeText
    property bool isSelecting: false
    property bool isSelected: false

    implicitHeight: layout.implicitHeight + 8
    implicitWidth: layout.implicitWidth

    RowLayout {
        id: layout
        anchors.fill: parent
        anchors.topMargin: 4
        anchors.bottomMargin: 4
        spacing: 12
        SymbolImage {
            objectName: "row.mark"
            visible: row.isSelecting
            name: row.isSelected ? "checkmark.circle.fill" : "circle"
            color: row.isSelected ? AppPalette.blue : AppPalette.secondaryText
            pointSize: 17
        }
        SymbolImage {
            objectName: "row.icon"
            Layout.preferredWidth: 24
            name: row.iconName
            color: CallColors.named(row.iconColor)
            pointSize: 13
        }
        ColumnLayout {
            Layout.fillWidth: true
            spacing: 2
            Label {
                objectName: "row.name"
                Layout.fillWidth: true
                text: row.displayName
                textFormat: Text.PlainText
                elide: Text.ElideRight
                font.pointSize: 13
            }
            Label {
                objectName: "row.detail"
                text: row.detailText
                textFormat: Text.PlainText
                color: AppPalette.secondaryText
                font.pointSize: 10
            }
        }
        ColumnLayout {
            spacing: 2
            SymbolImage {
                objectName: "row.kind"
                Layout.alignment: Qt.AlignRight
                name: row.kindSymbol
                color: AppPalette.secondaryText
                pointSize: 10
            }
            Label {
                objectName: "row.time"
                Layout.alignment: Qt.AlignRight
                text: row.timeText
                color: AppPalette.secondaryText
                font.pointSize: 10
            }
        }
    }
}
