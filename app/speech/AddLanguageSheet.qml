pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Kandro.Ui
import Kandro.Speech

// The sheet "Add Language": a searchable list of the recognition languages
// it is given. A pick hands the identifier over once and closes the sheet;
// Cancel closes it with no pick. An empty list says why: every language is
// already taken, or the search matches none. It stores nothing itself.
Popup {
    id: sheet

    property var choices: []
    property string query
    readonly property var visibleChoices: SpeechNames.visibleChoices(choices, query)

    signal picked(string identifier)

    objectName: "addLanguage.sheet"
    parent: Overlay.overlay
    anchors.centerIn: parent
    width: 360
    height: 420
    modal: true
    padding: 0
    onOpened: query = ""

    background: Rectangle {
        radius: 12
        color: AppPalette.panelBackground
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        RowLayout {
            Layout.fillWidth: true
            Layout.margins: 12
            Button {
                objectName: "addLanguage.cancel"
                text: qsTr("Cancel")
                flat: true
                onClicked: sheet.close()
            }
            Label {
                Layout.fillWidth: true
                horizontalAlignment: Text.AlignHCenter
                text: qsTr("Add Language")
                font.bold: true
            }
            Item {
                implicitWidth: 60
            }
        }
        TextField {
            id: search
            objectName: "addLanguage.search"
            Layout.fillWidth: true
            Layout.leftMargin: 12
            Layout.rightMargin: 12
            placeholderText: qsTr("Search")
            Accessible.name: placeholderText
            text: sheet.query
            onTextEdited: sheet.query = text
        }
        Label {
            objectName: "addLanguage.empty"
            visible: sheet.visibleChoices.length === 0
            Layout.fillWidth: true
            Layout.margins: 24
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            color: AppPalette.secondaryText
            text: sheet.choices.length === 0 ? qsTr("Every language this device recognizes is already in your list.") : qsTr("No Results")
        }
        ListView {
            objectName: "addLanguage.list"
            Layout.fillWidth: true
            Layout.fillHeight: true
            Layout.topMargin: 6
            clip: true
            // A list of its own to assistive technology, so that a point outside it
            // never finds a row it scrolled out of sight.
            Accessible.role: Accessible.List
            Accessible.name: qsTr("Languages")
            model: sheet.visibleChoices
            // One stop of Tab (see ListRow).
            activeFocusOnTab: true
            keyNavigationEnabled: true
            // A list filled while it was hidden has no current row yet; the
            // keyboard starts at the top.
            onActiveFocusChanged: {
                if (activeFocus && currentIndex < 0 && count > 0)
                    currentIndex = 0;
            }
            delegate: ListRow {
                required property string modelData
                objectName: "addLanguage.row." + modelData
                width: ListView.view.width
                text: SpeechNames.languageName(modelData)
                onClicked: {
                    // The pick takes this row out of the choices, which ends the
                    // delegate: keep what the close needs before it goes.
                    const host = sheet;
                    host.picked(modelData);
                    host.close();
                }
            }
        }
    }
}
