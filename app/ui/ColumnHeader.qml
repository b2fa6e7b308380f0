pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import Kandro.Ui

// The title row at the top of a sidebar column, with a line under it when
// the column has something to say about its state.
Pane {
    id: header

    property string title
    property string subtitle

    padding: 12
    bottomPadding: 6
    background: Item {}

    Column {
        spacing: 2
        Label {
            objectName: "column.title"
            text: header.title
            font.bold: true
            font.pointSize: 15
        }
        Label {
            objectName: "column.subtitle"
            Accessible.role: Accessible.StaticText
            Accessible.name: text
            Accessible.description: AccessibleIds.of(objectName)
            visible: header.subtitle !== ""
            text: header.subtitle
            font.pointSize: 9
            color: AppPalette.secondaryText
        }
    }
}
