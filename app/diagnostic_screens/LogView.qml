import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Kandro.Diagnostics
import Kandro.Ui

// The activity log: a bar of actions (debug mode, export, send to the
// service, clear the list) above the lines collected since start-up, newest
// at the bottom; the list follows new lines.
Page {
    id: logView

    // The app's chat view model.
    property var vm: null
    // The session view model: the debug mode, and whether it is connected.
    property var session: null
    readonly property var lines: controller.panel ? controller.panel.lines : []

    objectName: "logView"
    title: qsTr("Logs")

    LogViewController {
        id: controller
        activityLog: DiagnosticServices.activityLog
        chatViewModel: logView.vm
    }

    header: Rectangle {
        color: AppPalette.gray6
        implicitHeight: bar.implicitHeight + 16
        RowLayout {
            id: bar
            anchors.fill: parent
            anchors.leftMargin: 12
            anchors.rightMargin: 12
            anchors.topMargin: 8
            anchors.bottomMargin: 8

            DiagButton {
                objectName: "logs.debug"
                readonly property bool on: logView.session ? logView.session.debugMode : false
                small: true
                symbol: "ladybug"
                text: on ? qsTr("Debug On") : qsTr("Debug Off")
                tint: on ? "#34C759" : "#8E8E93"
                onClicked: if (logView.session) logView.session.debugMode = !logView.session.debugMode
            }
            Item { Layout.fillWidth: true }
            DiagButton {
                objectName: "logs.export"
                small: true
                symbol: "square.and.arrow.up"
                text: qsTr("Export")
                onClicked: controller.exportLogs()
            }
            DiagButton {
                objectName: "logs.sendToServer"
                small: true
                symbol: "icloud.and.arrow.up"
                text: qsTr("Send to Server")
                busy: controller.isSendingLogsToServer
                enabled: !controller.isSendingLogsToServer && logView.vm !== null
                         && logView.session !== null && logView.session.connected
                onClicked: controller.sendToServer()
            }
            DiagButton {
                objectName: "logs.clear"
                small: true
                text: qsTr("Clear Logs")
                tint: AppPalette.red
                onClicked: controller.panel.clear()
            }
        }
    }

    Label {
        objectName: "logs.empty"
        visible: logView.lines.length === 0
        anchors.left: parent.left
        anchors.top: parent.top
        anchors.margins: 16
        text: qsTr("No activity logs yet...")
        font.pointSize: 9
        color: AppPalette.secondaryText
    }

    ListView {
        id: list
        objectName: "logs.list"
        anchors.fill: parent
        anchors.margins: 8
        clip: true
        // A list of its own to assistive technology, so that a point outside it
        // never finds a row it scrolled out of sight.
        Accessible.role: Accessible.List
        Accessible.name: qsTr("Logs")
        spacing: 2
        model: logView.lines
        ScrollBar.vertical: ScrollBar { policy: ScrollBar.AsNeeded }
        delegate: Label {
            required property string modelData
            width: ListView.view.width
            padding: 4
            text: modelData
            textFormat: Text.PlainText
            wrapMode: Text.WrapAnywhere
            font.family: "monospace"
            font.pointSize: 9
        }
        // Follows new lines; a first showing starts at the top.
        property bool shown: false
        Component.onCompleted: shown = true
        onCountChanged: if (shown && count > 0) Qt.callLater(positionViewAtEnd)
    }

    Dialog {
        objectName: "logs.resultAlert"
        title: qsTr("Send Logs")
        parent: Overlay.overlay
        anchors.centerIn: parent
        modal: true
        visible: controller.hasSendLogsResult
        standardButtons: Dialog.Ok
        onClosed: controller.dismissResult()
        Label {
            text: controller.sendLogsResult
            wrapMode: Text.WordWrap
        }
    }
}
