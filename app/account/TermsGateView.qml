import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Kandro.Account

// The terms-of-use gate: shown while the app state has terms pending; it
// cannot be dismissed by Escape or a click outside. Accept, which has the
// keyboard when the gate opens, records the acceptance with the service;
// Sign Out closes the gate and signs out.
Popup {
    id: gate

    required property TermsSurface appVM
    // The terms document, given by the window that shows the gate.
    property Component documentView: null
    // True while another prompt of the window is in front: the gate waits
    // and opens once it is done.
    property bool held: false
    signal signOutRequested

    readonly property alias model: model

    parent: Overlay.overlay
    anchors.centerIn: parent
    width: parent ? Math.min(parent.width, Math.max(620, parent.width * 0.7)) : 620
    height: parent ? Math.min(parent.height, 640) : 640
    modal: true
    focus: true
    Accessible.name: qsTr("Terms of Use")
    closePolicy: Popup.NoAutoClose
    padding: 0

    TermsGateModel {
        id: model
        appVM: gate.appVM
        onSignOutRequested: gate.signOutRequested()
    }

    function sync() {
        if (appVM && appVM.termsPending && !held)
            open();
        else
            close();
    }
    Component.onCompleted: sync()
    onHeldChanged: sync()
    Connections {
        target: gate.appVM
        function onTermsPendingChanged() {
            gate.sync();
        }
    }

    contentItem: ColumnLayout {
        spacing: 0

        Label {
            objectName: "terms.title"
            Layout.fillWidth: true
            Layout.topMargin: 12
            horizontalAlignment: Text.AlignHCenter
            text: qsTr("Terms of Use")
            font.bold: true
            font.pointSize: 12
        }
        Label {
            objectName: "terms.prompt"
            Layout.fillWidth: true
            Layout.leftMargin: 16
            Layout.rightMargin: 16
            Layout.topMargin: 8
            Layout.bottomMargin: 8
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.WordWrap
            color: "#6c6c70"
            text: qsTr("To continue using Kandro, accept the Terms of Use.")
        }
        Frame {
            objectName: "terms.document"
            Layout.fillWidth: true
            Layout.fillHeight: true
            Layout.leftMargin: 16
            Layout.rightMargin: 16
            Loader {
                anchors.fill: parent
                sourceComponent: gate.documentView
            }
            Label {
                visible: gate.documentView === null
                anchors.centerIn: parent
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.WordWrap
                color: "#8e8e93"
                text: qsTr("The Terms of Use document is not included in this version.")
            }
        }
        ColumnLayout {
            Layout.fillWidth: true
            Layout.margins: 16
            spacing: 10

            Label {
                objectName: "terms.failed"
                visible: model.failed
                Layout.alignment: Qt.AlignHCenter
                color: "#d70015"
                font.pointSize: 9
                text: qsTr("Could not reach the server. Try again.")
            }
            Button {
                objectName: "terms.accept"
                Layout.fillWidth: true
                highlighted: true
                // The gate opens with the keyboard on Accept, and gives it
                // back there when an accept that failed lets it go.
                focus: true
                onEnabledChanged: if (enabled && gate.opened)
                    forceActiveFocus()
                enabled: !model.busy
                text: model.busy ? "" : qsTr("Accept")
                BusyIndicator {
                    anchors.centerIn: parent
                    height: parent.height - 8
                    width: height
                    running: model.busy
                    visible: model.busy
                }
                onClicked: model.accept()
            }
            Button {
                objectName: "terms.signOut"
                Layout.fillWidth: true
                flat: true
                enabled: !model.busy
                text: qsTr("Sign Out")
                palette.buttonText: "#d70015"
                onClicked: model.signOut()
            }
        }
    }
}
