pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls

// The title row at the top of a sidebar column.
Pane {
    id: header

    property string title

    padding: 12
    bottomPadding: 6
    background: Item {}

    Label {
        objectName: "column.title"
        text: header.title
        font.bold: true
        font.pointSize: 15
    }
}
