pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Kandro.Ui
import Kandro.Encryption

// The verification prompts of an open chat: the request alert when the peer
// asks for a check, the verification sheet while the pieces are compared,
// and one closing alert for each way a run ends. Active only for one-to-one
// chats; refreshes the peer's verified mark when the chat is shown or the
// peer changes. At most one of them is open, chosen by the step of the
// peer's run; each is built when its step comes and dropped after it goes
// (most chats never see one), so `requestAlert` and the others are null
// while their step is not the run's.
Item {
    id: prompts

    property string peer
    property string title
    property bool active: false
    // The verification store (E2EEVerifyStore, or one of the tests).
    property QtObject store: E2EEVerifyStore

    // The step of the peer's run; "" when inactive or without a run.
    property string step: ""

    readonly property Dialog requestAlert: built.request
    readonly property Dialog sheet: built.sheet
    readonly property Dialog verifiedAlert: built.verified
    readonly property Dialog mismatchAlert: built.mismatch
    readonly property Dialog cancelledAlert: built.cancelled

    function refresh() {
        step = active && store ? store.stepOf(peer) : "";
        show("request", requestComponent, step === "incoming");
        show("sheet", sheetComponent, step === "pieces" || step === "confirmed" || step === "waiting");
        show("verified", verifiedComponent, step === "verified");
        show("mismatch", mismatchComponent, step === "failed");
        show("cancelled", cancelledComponent, step === "cancelled");
    }

    // A prompt is built the first time it is to show. Hidden, it is dropped
    // once the handlers of the change that hid it have run (the change may
    // come from one of its own buttons).
    function show(name: string, component: Component, on: bool) {
        if (on && !built[name])
            built[name] = component.createObject(prompts);
        const dialog = built[name] as Dialog;
        if (!dialog)
            return;
        dialog.visible = on;
        if (!on)
            dropTimer.restart();
    }

    QtObject {
        id: built
        property Dialog request: null
        property Dialog sheet: null
        property Dialog verified: null
        property Dialog mismatch: null
        property Dialog cancelled: null
    }

    Timer {
        id: dropTimer
        interval: 0
        onTriggered: {
            for (const name of ["request", "sheet", "verified", "mismatch", "cancelled"]) {
                const dialog = built[name] as Dialog;
                if (dialog && !dialog.visible) {
                    built[name] = null;
                    dialog.destroy();
                }
            }
        }
    }

    function refreshVerified() {
        if (active && store && peer !== "")
            store.refreshVerified(peer);
    }

    onActiveChanged: {
        refresh();
        refreshVerified();
    }
    onPeerChanged: {
        refresh();
        refreshVerified();
    }
    onStoreChanged: refresh()
    Component.onCompleted: {
        refresh();
        refreshVerified();
    }

    Connections {
        target: prompts.store
        function onRunsChanged() {
            prompts.refresh();
        }
    }

    // A closing alert's own close removes the run only while the step is
    // still its own: "Verify Again" has already started a new run.
    function removeIfStill(step) {
        if (prompts.step === step)
            prompts.store.removeRun(prompts.peer);
    }

    component Alert: Dialog {
        id: alert

        property alias message: messageLabel.text

        parent: Overlay.overlay
        anchors.centerIn: parent
        modal: true
        focus: true
        width: Math.min(380, parent ? parent.width - 40 : 380)

        Label {
            id: messageLabel
            width: alert.availableWidth
            wrapMode: Text.WordWrap
            textFormat: Text.PlainText
        }
    }

    Component {
        id: requestComponent
        Alert {
            objectName: "verify.request"
            title: qsTr("Verify Encryption?")
            message: qsTr("%1 wants to make sure nobody stands between you. You will both see six pieces and compare them.").arg(prompts.title)
            footer: DialogButtonBox {
                Button {
                    objectName: "verify.accept"
                    text: qsTr("Verify")
                    DialogButtonBox.buttonRole: DialogButtonBox.AcceptRole
                    onClicked: prompts.store.accept(prompts.peer)
                }
                Button {
                    objectName: "verify.notNow"
                    text: qsTr("Not Now")
                    DialogButtonBox.buttonRole: DialogButtonBox.RejectRole
                    onClicked: prompts.store.cancel(prompts.peer)
                }
            }
        }
    }

    Component {
        id: sheetComponent
        Dialog {
            objectName: "verify.sheetDialog"
            parent: Overlay.overlay
            anchors.centerIn: parent
            modal: true
            focus: true
            padding: 0
            width: Math.min(460, parent ? parent.width - 40 : 460)
            height: Math.min(contentItem.implicitHeight + 12, parent ? parent.height - 40 : 600)
            // Closed from outside its buttons (Escape, a click beside it): the
            // run ends.
            onClosed: {
                if (prompts.step === "pieces" || prompts.step === "confirmed" || prompts.step === "waiting")
                    prompts.store.cancel(prompts.peer);
            }

            contentItem: E2EEVerifySheet {
                peer: prompts.peer
                title: prompts.title
                store: prompts.store
            }
        }
    }

    Component {
        id: verifiedComponent
        Alert {
            objectName: "verify.verified"
            title: qsTr("Encryption Verified")
            message: qsTr("You and %1 saw the same pieces: nobody stands between you. The mark goes away if their keys are replaced.").arg(prompts.title)
            onClosed: prompts.removeIfStill("verified")
            footer: DialogButtonBox {
                Button {
                    objectName: "verify.done"
                    text: qsTr("Done")
                    DialogButtonBox.buttonRole: DialogButtonBox.AcceptRole
                    onClicked: prompts.store.removeRun(prompts.peer)
                }
            }
        }
    }

    Component {
        id: mismatchComponent
        Alert {
            objectName: "verify.failed"
            title: qsTr("The Pieces Did Not Match")
            message: qsTr("The chat is not marked as verified. Try again; if the pieces differ again, write nothing secret in this chat.")
            onClosed: prompts.removeIfStill("failed")
            footer: DialogButtonBox {
                Button {
                    objectName: "verify.again"
                    text: qsTr("Verify Again")
                    DialogButtonBox.buttonRole: DialogButtonBox.AcceptRole
                    onClicked: prompts.store.start(prompts.peer)
                }
                Button {
                    objectName: "verify.close"
                    text: qsTr("Close")
                    DialogButtonBox.buttonRole: DialogButtonBox.RejectRole
                    onClicked: prompts.store.removeRun(prompts.peer)
                }
            }
        }
    }

    Component {
        id: cancelledComponent
        Alert {
            objectName: "verify.cancelled"
            title: qsTr("Verifying Encryption")
            message: qsTr("The check was declined or timed out.")
            onClosed: prompts.removeIfStill("cancelled")
            footer: DialogButtonBox {
                Button {
                    objectName: "verify.ok"
                    text: qsTr("OK")
                    DialogButtonBox.buttonRole: DialogButtonBox.RejectRole
                    onClicked: prompts.store.removeRun(prompts.peer)
                }
            }
        }
    }
}
