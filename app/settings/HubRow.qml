pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Kandro.Account
import Kandro.Ui

// One row of the settings hub: the page's symbol, its title, an optional
// trailing text and the disclosure chevron. Dimmed and deaf to clicks while
// disabled.
ListRow {
    id: row

    property string title
    property string symbolName
    property string detail
    property color detailColor: AppPalette.secondaryText
    property bool opensPage: true

    // A screen reader reads the row by its title; the identifier the hub
    // gives it goes in the description.
    Accessible.name: row.title
    Accessible.description: AccessibleIds.of(row.objectName)
    opacity: enabled ? 1 : 0.4
    topPadding: 8
    bottomPadding: 8
    leftPadding: 14
    rightPadding: 14

    contentItem: RowLayout {
        spacing: 10
        SymbolImage {
            Layout.preferredWidth: 22
            name: row.symbolName
            color: AppPalette.blue
            pointSize: 14
        }
        Label {
            objectName: "hub.row.title"
            Layout.fillWidth: true
            text: row.title
            elide: Text.ElideRight
        }
        Label {
            objectName: "hub.row.detail"
            visible: row.detail !== ""
            text: row.detail
            color: row.detailColor
            font.pointSize: 9
        }
        SymbolImage {
            visible: row.opensPage
            name: "chevron.right"
            color: AppPalette.secondaryText
            pointSize: 9
        }
    }
}
