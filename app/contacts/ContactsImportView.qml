import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Kandro.Account
import Kandro.Contacts
import Kandro.Ui

// "Select Contact": the people of an address book exported as a vCard file.
// On display it asks for the file (again with "Choose File…"), then lists the people (given name and
// family name order); a tap hands the person (a map of its fields) to
// `selectContact` and leaves closing to the opener.
Page {
    id: view

    // Set to read a file at once instead of asking for one.
    property string file: ""
    readonly property alias model: people

    signal selectContact(var person)
    signal dismissed

    objectName: "contacts.import"
    padding: 0

    AddressBookPickerModel {
        id: people
    }

    Component.onCompleted: {
        if (view.file.length > 0)
            people.load(view.file);
        else
            Qt.callLater(() => people.chooseFile());
    }

    header: ToolBar {
        RowLayout {
            anchors.fill: parent
            anchors.leftMargin: 8
            anchors.rightMargin: 8
            ToolButton {
                objectName: "contacts.import.cancel"
                text: qsTr("Cancel")
                onClicked: view.dismissed()
            }
            Label {
                Layout.fillWidth: true
                horizontalAlignment: Text.AlignHCenter
                text: qsTr("Select Contact")
                font.bold: true
            }
            ToolButton {
                objectName: "contacts.import.choose"
                text: qsTr("Choose File…")
                onClicked: people.chooseFile()
            }
        }
    }

    BusyIndicator {
        anchors.centerIn: parent
        visible: people.isLoading
        running: visible
    }
    Label {
        anchors.top: parent.verticalCenter
        anchors.topMargin: 30
        anchors.horizontalCenter: parent.horizontalCenter
        visible: people.isLoading
        text: qsTr("Loading contacts...")
        color: AppPalette.secondaryText
    }

    ColumnLayout {
        objectName: "contacts.import.empty"
        anchors.centerIn: parent
        visible: !people.isLoading && people.count === 0
        Label {
            Layout.alignment: Qt.AlignHCenter
            text: qsTr("No contacts found")
            color: AppPalette.secondaryText
        }
        Label {
            Layout.alignment: Qt.AlignHCenter
            text: qsTr("Add contacts to the vCard file first.")
            color: AppPalette.secondaryText
            font.pointSize: Qt.application.font.pointSize - 2
        }
    }

    ListView {
        objectName: "contacts.import.rows"
        anchors.fill: parent
        visible: !people.isLoading && count > 0
        clip: true
        // A list of its own to assistive technology, so that a point outside it
        // never finds a row it scrolled out of sight.
        Accessible.role: Accessible.List
        Accessible.name: qsTr("Contacts")
        model: people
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
            id: personRow
            required property int index
            required property string nameLine
            required property string initials
            required property string firstPhone
            objectName: "contacts.import.row." + index
            width: ListView.view.width
            contentItem: RowLayout {
                spacing: 10
                Rectangle {
                    implicitWidth: 40
                    implicitHeight: 40
                    radius: 20
                    color: Qt.rgba(0.2, 0.78, 0.35, 0.2)
                    Label {
                        anchors.centerIn: parent
                        text: personRow.initials
                        font.bold: true
                        color: "#34C759"
                    }
                }
                ColumnLayout {
                    Layout.fillWidth: true
                    spacing: 2
                    Label {
                        Layout.fillWidth: true
                        text: personRow.nameLine
                        textFormat: Text.PlainText
                        font.bold: true
                        elide: Text.ElideRight
                    }
                    Label {
                        Layout.fillWidth: true
                        visible: personRow.firstPhone.length > 0
                        text: personRow.firstPhone
                        textFormat: Text.PlainText
                        color: AppPalette.secondaryText
                        font.pointSize: Qt.application.font.pointSize - 2
                    }
                }
                SymbolImage {
                    name: "chevron.right"
                    color: AppPalette.secondaryText
                    pointSize: 11
                }
            }
            onClicked: view.selectContact(people.person(index))
        }
    }
}
