import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Kandro.Account
import Kandro.Devices
import Kandro.Encryption
import Kandro.Ui

// The devices page: this device, the encryption linking entry that fits its
// state, the other devices newest first (a tap starts signing one out), and
// signing out all other devices. Each showing loads the list afresh.
Page {
    id: view

    property ChatSurface chatVM: null
    readonly property alias model: devices
    title: qsTr("Devices")
    // The device whose row was tapped, for the per-device dialog.
    property string chosenId: ""
    property string chosenName: ""

    objectName: "devices.view"

    DevicesViewModel {
        id: devices
        chat: view.chatVM
        onChatChanged: if (devices.chat)
            devices.load()
        onHasPendingChanged: {
            if (devices.hasPending) {
                phraseField.text = "";
                confirmAlert.open();
            }
        }
        onHasNoticeChanged: if (devices.hasNotice)
            noticeAlert.open()
    }
    // The page that shows this one pushes the linking pages asked for here.
    signal pageRequested(Component page)

    Component {
        id: linkAnotherDevicePage
        LinkAnotherDeviceView {}
    }
    Component {
        id: linkThisDevicePage
        LinkThisDeviceView {}
    }

    // The list is asked for once the model knows its chat: asked before, it
    // would show the failure text until the page is shown again.
    Component.onCompleted: if (devices.chat)
        devices.load()

    component SessionRow: RowLayout {
        id: row
        property string iconName
        property string name
        property string detail
        spacing: 12
        Item {
            Layout.preferredWidth: 32
            Layout.preferredHeight: 28
            SymbolImage {
                id: platformIcon
                anchors.centerIn: parent
                name: row.iconName
                pointSize: 20
                color: "#007aff"
                visible: known
            }
            // Platforms without a drawing of their own.
            SymbolImage {
                anchors.centerIn: parent
                visible: !platformIcon.known
                name: "laptopcomputer.and.iphone"
                pointSize: 20
                color: "#007aff"
            }
        }
        ColumnLayout {
            Layout.fillWidth: true
            spacing: 2
            Label {
                Layout.fillWidth: true
                text: row.name
                elide: Text.ElideRight
            }
            Label {
                Layout.fillWidth: true
                text: row.detail
                font.pointSize: 8
                opacity: 0.6
                elide: Text.ElideRight
            }
        }
    }

    component SectionHeader: Label {
        Layout.fillWidth: true
        Layout.topMargin: 12
        font.pointSize: 8
        font.capitalization: Font.AllUppercase
        opacity: 0.6
    }
    component SectionFooter: Label {
        Layout.fillWidth: true
        wrapMode: Text.WordWrap
        font.pointSize: 8
        opacity: 0.6
    }

    ScrollView {
        id: scroll
        anchors.fill: parent
        contentWidth: availableWidth
        enabled: !devices.busy

        ColumnLayout {
            width: scroll.availableWidth - 32
            x: 16
            spacing: 6

            // This device's place is kept while the list loads, so that the
            // entries below do not move under a finger when it arrives.
            SectionHeader {
                visible: devices.hasCurrent || devices.loading
                text: qsTr("This Device")
            }
            SessionRow {
                objectName: "devices.current"
                visible: devices.hasCurrent || devices.loading
                opacity: devices.hasCurrent ? 1 : 0
                Layout.fillWidth: true
                iconName: devices.currentIcon
                name: devices.currentName
                detail: devices.currentDetail
            }

            ListRow {
                objectName: "devices.link"
                visible: devices.e2eeState === "ready"
                Layout.fillWidth: true
                Layout.topMargin: 12
                text: qsTr("Link a Device")
                icon.name: "qrcode.viewfinder"
                onClicked: view.pageRequested(linkAnotherDevicePage)
            }
            SectionFooter {
                visible: devices.e2eeState === "ready"
                text: qsTr("A new device shows a code when you sign in on it. Scan the code here to let it read your encrypted chats.")
            }
            ListRow {
                objectName: "devices.linkThis"
                visible: devices.e2eeState === "needs_link"
                Layout.fillWidth: true
                Layout.topMargin: 12
                text: qsTr("Link This Device")
                onClicked: view.pageRequested(linkThisDevicePage)
            }
            SectionFooter {
                visible: devices.e2eeState === "needs_link"
                text: qsTr("This device cannot read or send encrypted messages until it is linked.")
            }

            SectionHeader {
                visible: othersList.count > 0
                text: qsTr("Other Devices")
            }
            Repeater {
                id: othersList
                model: devices.others
                delegate: ListRow {
                    id: sessionButton
                    required property string sessionId
                    required property string displayName
                    required property string iconName
                    required property string detail
                    objectName: "devices.session." + sessionId
                    // Read as the device with its detail line.
                    Accessible.name: detail !== "" ? displayName + ", " + detail : displayName
                    Accessible.description: AccessibleIds.of(objectName)
                    Layout.fillWidth: true
                    contentItem: SessionRow {
                        iconName: sessionButton.iconName
                        name: sessionButton.displayName
                        detail: sessionButton.detail
                    }
                    onClicked: {
                        view.chosenId = sessionId;
                        view.chosenName = displayName;
                        deviceDialog.open();
                    }
                }
            }
            SectionFooter {
                visible: othersList.count > 0
                text: qsTr("Click a device to sign it out. A device that is offline is signed out when it next connects.")
            }
            Button {
                objectName: "devices.signOutAll"
                visible: othersList.count > 0
                Layout.topMargin: 12
                text: qsTr("Sign Out on All Other Devices")
                palette.buttonText: "#d70015"
                onClicked: allDialog.open()
            }
            Label {
                objectName: "devices.none"
                visible: othersList.count === 0 && !devices.loading && !devices.failed
                Layout.topMargin: 12
                text: qsTr("No other devices")
                opacity: 0.6
            }
            Label {
                objectName: "devices.failed"
                visible: devices.failed
                Layout.fillWidth: true
                Layout.topMargin: 12
                wrapMode: Text.WordWrap
                text: qsTr("Couldn't reach the server \u2014 check your connection and try again")
                opacity: 0.6
            }
            Button {
                objectName: "devices.refresh"
                Layout.topMargin: 12
                flat: true
                text: qsTr("Refresh")
                onClicked: devices.load()
            }
        }
    }

    BusyIndicator {
        objectName: "devices.progress"
        anchors.centerIn: parent
        running: devices.loading || devices.busy
        visible: running
    }

    // Sign out one device, or all of them: only sign out, or erase too.
    component SignOutDialog: Dialog {
        id: dialog
        signal chosen(bool wipe)
        parent: Overlay.overlay
        anchors.centerIn: parent
        modal: true
        width: Math.min(420, parent ? parent.width - 40 : 420)
        contentWidth: width - leftPadding - rightPadding
        Label {
            width: dialog.contentWidth
            wrapMode: Text.WordWrap
            text: qsTr("Signing out makes the device ask to sign in again and keeps its chats. Erasing also removes the chats and files stored on it.")
        }
        footer: DialogButtonBox {
            Button {
                objectName: dialog.objectName + ".signOut"
                text: qsTr("Sign Out")
                onClicked: {
                    dialog.chosen(false);
                    dialog.close();
                }
            }
            Button {
                objectName: dialog.objectName + ".erase"
                text: qsTr("Sign Out and Erase")
                palette.buttonText: "#d70015"
                onClicked: {
                    dialog.chosen(true);
                    dialog.close();
                }
            }
            // The way out a confirmation offers on every desktop: it chooses
            // nothing, as Escape does.
            Button {
                objectName: dialog.objectName + ".cancel"
                text: qsTr("Cancel")
                DialogButtonBox.buttonRole: DialogButtonBox.RejectRole
            }
        }
    }
    SignOutDialog {
        id: deviceDialog
        objectName: "devices.deviceDialog"
        title: view.chosenName
        onChosen: wipe => devices.beginSignOut(view.chosenId, wipe)
        onClosed: view.chosenId = ""
    }
    SignOutDialog {
        id: allDialog
        objectName: "devices.allDialog"
        title: qsTr("Sign Out on All Other Devices")
        onChosen: wipe => devices.beginSignOutAll(wipe)
    }

    Dialog {
        id: confirmAlert
        objectName: "devices.confirm"
        parent: Overlay.overlay
        anchors.centerIn: parent
        modal: true
        width: Math.min(420, parent ? parent.width - 40 : 420)
        contentWidth: width - leftPadding - rightPadding
        title: qsTr("Confirm It's You")
        // Whatever closes the alert ends the waiting sign-out; the phrase
        // leaves with it.
        onClosed: {
            phraseField.text = "";
            devices.cancelSignOut();
        }
        function send(byEmail) {
            const phrase = phraseField.text;
            phraseField.text = "";
            devices.sendSignOut(byEmail, phrase);
            close();
        }
        ColumnLayout {
            width: confirmAlert.contentWidth
            spacing: 12
            Label {
                Layout.fillWidth: true
                wrapMode: Text.WordWrap
                text: qsTr("Enter your recovery phrase, or get a confirmation link by email.")
            }
            SecretField {
                id: phraseField
                objectName: "devices.phrase"
                Layout.fillWidth: true
                placeholderText: qsTr("Recovery phrase")
            }
        }
        footer: DialogButtonBox {
            Button {
                objectName: "devices.confirm.signOut"
                text: qsTr("Sign Out")
                onClicked: confirmAlert.send(false)
            }
            Button {
                objectName: "devices.confirm.email"
                text: qsTr("Confirm by Email")
                onClicked: confirmAlert.send(true)
            }
            Button {
                objectName: "devices.confirm.cancel"
                text: qsTr("Cancel")
                DialogButtonBox.buttonRole: DialogButtonBox.RejectRole
            }
        }
    }

    Dialog {
        id: noticeAlert
        objectName: "devices.notice"
        parent: Overlay.overlay
        anchors.centerIn: parent
        modal: true
        width: Math.min(420, parent ? parent.width - 40 : 420)
        contentWidth: width - leftPadding - rightPadding
        title: qsTr("Devices")
        onClosed: devices.clearNotice()
        Label {
            objectName: "devices.noticeText"
            width: noticeAlert.contentWidth
            wrapMode: Text.WordWrap
            text: devices.notice
        }
        footer: DialogButtonBox {
            Button {
                objectName: "devices.notice.ok"
                text: qsTr("OK")
                DialogButtonBox.buttonRole: DialogButtonBox.RejectRole
            }
        }
    }
}
