pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Kandro.Account
import Kandro.SharedContent
import Kandro.Ui

// The four rows of a chat's shared items, each with its kind's title, symbol
// and number of items; a row with no items cannot be opened. The host calls
// `loadCounts()` each time the rows come into view.
ColumnLayout {
    id: rows

    property var appViewModel: null
    property var chatViewModel: null
    property string chatId

    // A row was picked: open the list of that kind.
    signal sectionOpened(string section)

    function loadCounts() {
        counts.loadCounts();
    }

    spacing: 0

    SharedMediaRowsModel {
        id: counts
        appViewModel: rows.appViewModel
        chatViewModel: rows.chatViewModel
        chatId: rows.chatId
    }

    Repeater {
        model: counts
        delegate: ListRow {
            id: sectionRow
            required property string section
            required property string title
            required property string symbol
            required property int count
            required property bool available

            objectName: "shared." + section
            // Read as the kind with its count.
            Accessible.name: title + ", " + count
            Accessible.description: AccessibleIds.of(objectName)
            Layout.fillWidth: true
            enabled: available
            onClicked: rows.sectionOpened(section)
            contentItem: RowLayout {
                spacing: 8
                SymbolImage {
                    name: sectionRow.symbol
                    color: AppPalette.blue
                }
                Label {
                    Layout.fillWidth: true
                    text: sectionRow.title
                    textFormat: Text.PlainText
                }
                Label {
                    objectName: "shared.count"
                    text: String(sectionRow.count)
                    color: AppPalette.secondaryText
                }
            }
        }
    }
}
