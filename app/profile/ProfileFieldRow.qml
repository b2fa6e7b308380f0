pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts

// One titled text field of the profile form with its visibility mark.
RowLayout {
    id: row

    property string title
    property string value
    property int visibility: 0
    property var titles
    // The profile form's fields: their blank test decides whether the mark
    // opens.
    property QtObject vm

    signal edited(string value)
    signal visibilityChosen(int visibility)

    spacing: 6

    TextField {
        id: input
        objectName: "profile.field.input"
        Layout.fillWidth: true
        placeholderText: row.title
        Accessible.name: placeholderText
        text: row.value
        onTextEdited: row.edited(text)
    }
    VisibilityMenu {
        objectName: "profile.field.mark"
        visibility: row.visibility
        hasValue: row.vm ? row.vm.hasValue(input.text) : input.text.trim() !== ""
        titles: row.titles
        onChosen: v => row.visibilityChosen(v)
    }
}
