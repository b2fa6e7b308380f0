pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Kandro.Account
import Kandro.Root
import Kandro.Ui

// A sidebar column whose list arrives with a later part of the app: its
// title and an honest note.
ColumnLayout {
    id: column

    property string title
    property string message
    property string symbolName
    spacing: 0

    ColumnHeader {
        Layout.fillWidth: true
        title: column.title
    }
    UnavailableScreen {
        objectName: "column.unavailable"
        Layout.fillWidth: true
        Layout.fillHeight: true
        symbolName: column.symbolName
        title: column.title
        message: column.message
    }
}
