pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts

// A settings page's scrolling body: its sections in a column inset by 16 on
// every side, the last line of the last footer included in what scrolls.
ScrollView {
    id: scroll

    default property alias sections: column.data

    objectName: "settings.scroll"
    contentWidth: availableWidth
    contentHeight: column.implicitHeight + 32

    ColumnLayout {
        id: column
        x: 16
        y: 16
        width: scroll.availableWidth - 32
        spacing: 6
    }
}
