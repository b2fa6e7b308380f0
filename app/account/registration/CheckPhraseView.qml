pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Kandro.Account
import Kandro.Registration
import Kandro.Ui

// Asks the user to type the recovery phrase back. `matches` decides (the
// phrase itself stays with the owner); a match calls `checked`, a mismatch
// shows the red message and "Show the Phrase Again". Embedded, it is the bare
// column inside the owner's scrolling screen.
ColumnLayout {
    id: view

    // function(typed) -> bool
    property var matches: function (typed) {
        return false;
    }
    property bool busy: false
    property bool embedded: true
    property string typed: ""
    property bool wrong: false

    signal checked
    signal showAgain

    function check() {
        if (view.matches(view.typed))
            view.checked();
        else
            view.wrong = true;
    }

    spacing: 16
    onTypedChanged: wrong = false
    // What was typed goes when the check leaves the screen.
    onVisibleChanged: if (!visible)
        typed = ""

    Label {
        visible: !view.embedded
        text: qsTr("Check Your Recovery Phrase")
        font.bold: true
        font.pointSize: 16
    }
    Label {
        Layout.fillWidth: true
        wrapMode: Text.WordWrap
        text: qsTr("Enter your recovery phrase to make sure it is saved correctly. If it is in a password manager, paste it from there.")
    }
    RecoveryPhraseField {
        id: field
        Layout.fillWidth: true
        autofill: true
        text: view.typed
        onEdited: t => view.typed = t
    }
    Label {
        objectName: "phrase.wrong"
        visible: view.wrong
        Layout.fillWidth: true
        wrapMode: Text.WordWrap
        color: AppPalette.red
        text: qsTr("These words don't match your phrase.")
    }
    Button {
        objectName: "phrase.check"
        Layout.fillWidth: true
        highlighted: true
        enabled: field.wordCount === 8 && !view.busy
        text: view.busy ? "" : qsTr("Check Words")
        onClicked: view.check()
        BusyIndicator {
            anchors.centerIn: parent
            height: parent.height - 8
            visible: view.busy
            running: visible
        }
    }
    Button {
        objectName: "phrase.showAgain"
        visible: view.wrong
        Layout.fillWidth: true
        text: qsTr("Show the Phrase Again")
        onClicked: view.showAgain()
    }
}
