import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Kandro.Account
import Kandro.Settings
import Kandro.Ui

// The report sheet: one reason, an optional comment and Send. A failed send
// shows an alert and keeps the form; a sent report ends in a dialog that
// offers to block the reported user, or to leave when the caller gave a
// leave action, and closes the sheet. The caller sets the subject and opens
// the sheet; `dismissed` tells that it closed.
Dialog {
    id: sheet

    property alias target: report.target
    property alias user: report.user
    property alias room: report.room
    property alias messageId: report.messageId
    // Called at most once, after a sent report, when the user picks "Leave".
    property var leaveAction: null
    readonly property alias model: report
    readonly property alias failedAlert: failedAlert
    readonly property alias sentDialog: sentDialog

    signal dismissed

    objectName: "report.sheet"
    parent: Overlay.overlay
    anchors.centerIn: parent
    modal: true
    width: Math.max(420, Math.min(480, parent ? parent.width - 40 : 480))
    height: Math.max(520, Math.min(600, parent ? parent.height - 40 : 600))
    title: qsTr("Report")
    closePolicy: Popup.CloseOnEscape
    onClosed: dismissed()

    ReportSheetModel {
        id: report
        canLeave: sheet.leaveAction !== null
    }

    ScrollView {
        anchors.fill: parent
        contentWidth: availableWidth

        ColumnLayout {
            width: parent.width
            spacing: 6

            SettingsSection {
                Layout.fillWidth: true
                header: qsTr("Why are you reporting this?")

                Repeater {
                    model: report.reasons
                    delegate: ItemDelegate {
                        id: reasonRow
                        required property string modelData
                        objectName: "report.reason." + modelData
                        Layout.fillWidth: true
                        background: Item {}
                        onClicked: report.reason = modelData
                        contentItem: RowLayout {
                            Label {
                                Layout.fillWidth: true
                                text: report.reasonTitle(reasonRow.modelData)
                                textFormat: Text.PlainText
                                color: AppPalette.windowText
                            }
                            SymbolImage {
                                objectName: "report.reason.check"
                                visible: report.reason === reasonRow.modelData
                                name: "checkmark"
                                color: AppPalette.blue
                                pointSize: 11
                            }
                        }
                    }
                }
            }

            SettingsSection {
                Layout.fillWidth: true
                Layout.topMargin: 6
                footer: report.notice

                TextArea {
                    id: commentField
                    objectName: "report.comment"
                    Layout.fillWidth: true
                    // One to four lines; longer comments scroll inside.
                    Layout.maximumHeight: 4 * font.pixelSize * 1.4 + topPadding + bottomPadding
                    placeholderText: qsTr("Comment (optional)")
                    Accessible.name: placeholderText
                    wrapMode: TextEdit.Wrap
                    background: Item {}
                    onTextChanged: {
                        if (text !== report.comment)
                            report.comment = text;
                    }
                    // The model cuts a long comment: the field shows the cut.
                    Connections {
                        target: report
                        function onCommentChanged() {
                            if (commentField.text !== report.comment)
                                commentField.text = report.comment;
                        }
                    }
                }
            }
        }
    }

    footer: DialogButtonBox {
        Button {
            objectName: "report.cancel"
            text: qsTr("Cancel")
            DialogButtonBox.buttonRole: DialogButtonBox.RejectRole
            onClicked: sheet.close()
        }
        Button {
            objectName: "report.send"
            text: qsTr("Send")
            highlighted: true
            enabled: report.canSend
            DialogButtonBox.buttonRole: DialogButtonBox.ActionRole
            onClicked: report.send()
        }
    }

    Connections {
        target: report
        function onStateChanged() {
            if (report.failed)
                failedAlert.open();
            if (report.sent)
                sentDialog.open();
        }
    }

    Dialog {
        id: failedAlert
        objectName: "report.failed"
        parent: Overlay.overlay
        anchors.centerIn: parent
        modal: true
        width: Math.min(360, parent ? parent.width - 40 : 360)
        contentWidth: width - leftPadding - rightPadding
        title: qsTr("The report was not sent")
        onClosed: report.failed = false
        Label {
            width: failedAlert.contentWidth
            wrapMode: Text.WordWrap
            text: qsTr("It goes only encrypted, and that is not possible now. Try again later.")
        }
        footer: DialogButtonBox {
            Button {
                objectName: "report.failed.ok"
                text: qsTr("OK")
                DialogButtonBox.buttonRole: DialogButtonBox.RejectRole
            }
        }
    }

    Dialog {
        id: sentDialog
        objectName: "report.sentDialog"
        parent: Overlay.overlay
        anchors.centerIn: parent
        modal: true
        width: Math.min(380, parent ? parent.width - 40 : 380)
        contentWidth: width - leftPadding - rightPadding
        title: qsTr("Report sent")
        closePolicy: Popup.CloseOnEscape
        // Every way out of the dialog closes the sheet.
        onClosed: sheet.close()

        ColumnLayout {
            width: sentDialog.contentWidth
            spacing: 12
            Label {
                Layout.fillWidth: true
                wrapMode: Text.WordWrap
                text: qsTr("Thank you. Our moderators will look into it.")
            }
            Button {
                objectName: "report.block"
                Layout.fillWidth: true
                visible: report.blockableUser !== ""
                text: qsTr("Block %1").arg(report.blockableUser)
                palette.buttonText: AppPalette.red
                onClicked: {
                    report.blockUser();
                    sentDialog.close();
                }
            }
            Button {
                objectName: "report.leave"
                Layout.fillWidth: true
                visible: sheet.leaveAction !== null
                text: qsTr("Leave")
                palette.buttonText: AppPalette.red
                onClicked: {
                    sheet.leaveAction();
                    sentDialog.close();
                }
            }
            Button {
                objectName: "report.done"
                Layout.fillWidth: true
                text: qsTr("Done")
                onClicked: sentDialog.close()
            }
        }
    }
}
