import QtQuick
import QtQuick.Controls
import Kandro.Account

// The three alerts that connection and account events raise, each bound to
// a flag of the chat view model; closing an alert clears its flag.
Item {
    id: alerts

    required property ChatSurface chatVM
    readonly property alias echAlert: echAlert
    readonly property alias sessionEndedAlert: sessionEndedAlert
    readonly property alias noticeAlert: noticeAlert

    ConnectionAlertsModel {
        id: model
        chatVM: alerts.chatVM
    }

    function sync() {
        if (!chatVM)
            return;
        const raised = chatVM.alerts;
        raised.echCertificateAlert ? echAlert.open() : echAlert.close();
        raised.sessionEndedAlert ? sessionEndedAlert.open() : sessionEndedAlert.close();
        raised.hasAccountNotice ? noticeAlert.open() : noticeAlert.close();
    }
    Component.onCompleted: sync()
    Connections {
        target: alerts.chatVM?.alerts ?? null
        function onEchCertificateAlertChanged() {
            alerts.sync();
        }
        function onSessionEndedAlertChanged() {
            alerts.sync();
        }
        function onAccountNoticeChanged() {
            alerts.sync();
        }
    }

    component Alert: Dialog {
        id: alert
        property alias message: text.text
        parent: Overlay.overlay
        anchors.centerIn: parent
        modal: true
        closePolicy: Popup.CloseOnEscape
        // The text's width is fixed from the window's, never from the dialog's
        // own size: a wrapped label sized by its dialog makes the height
        // depend on itself.
        width: Math.min(420, parent ? parent.width - 40 : 420)
        contentWidth: width - leftPadding - rightPadding
        Label {
            id: text
            width: alert.contentWidth
            wrapMode: Text.WordWrap
        }
    }

    Alert {
        id: echAlert
        objectName: "alert.connectionNotCompleted"
        title: qsTr("Connection not completed")
        message: qsTr("The server's certificate could not be confirmed on this network.")
        onClosed: alerts.chatVM.alerts.echCertificateAlert = false
        footer: DialogButtonBox {
            Button {
                objectName: "alert.tryAgain"
                text: qsTr("Try again")
                onClicked: {
                    echAlert.close();
                    model.tryAgain();
                }
            }
            Button {
                objectName: "alert.standardMode"
                text: qsTr("Connect in standard mode")
                onClicked: {
                    echAlert.close();
                    model.connectInStandardMode();
                }
            }
            Button {
                objectName: "alert.cancel"
                text: qsTr("Cancel")
                DialogButtonBox.buttonRole: DialogButtonBox.RejectRole
            }
        }
    }

    Alert {
        id: sessionEndedAlert
        objectName: "alert.sessionEnded"
        title: qsTr("Session ended")
        message: qsTr("You were signed out on this device: from another device, after a password change or by an administrator. Sign in again to continue.")
        onClosed: alerts.chatVM.alerts.sessionEndedAlert = false
        footer: DialogButtonBox {
            Button {
                objectName: "alert.sessionEndedOk"
                text: qsTr("OK")
                DialogButtonBox.buttonRole: DialogButtonBox.RejectRole
            }
        }
    }

    Alert {
        id: noticeAlert
        objectName: "alert.accountNotice"
        // The app's name, never translated.
        title: "Kandro"
        message: alerts.chatVM ? alerts.chatVM.alerts.accountNotice : ""
        onClosed: alerts.chatVM.alerts.clearAccountNotice()
        footer: DialogButtonBox {
            Button {
                objectName: "alert.noticeOk"
                text: qsTr("OK")
                DialogButtonBox.buttonRole: DialogButtonBox.RejectRole
            }
        }
    }
}
