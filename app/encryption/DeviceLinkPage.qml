import QtQuick
import QtQuick.Controls
import Kandro.Encryption

// The link screen that fits this device's encryption state: a working
// device takes a new device's code, a device that needs a link shows its
// own. Asks to close when the shown screen does.
Item {
    id: page

    signal closeRequested

    objectName: "link.page"

    // The state whose screen is shown: "ready", "needs_link" or "".
    property string shown: ""

    function choose() {
        // A new device that turns "ready" keeps its screen, which closes
        // itself (and the page with it).
        if (shown === "needs_link" && device.state === "ready")
            return;
        if (device.state === "ready" || device.state === "needs_link")
            shown = device.state;
    }

    E2EEDeviceState {
        id: device
        onStateChanged: page.choose()
    }
    Component.onCompleted: choose()

    Loader {
        anchors.fill: parent
        sourceComponent: page.shown === "ready" ? anotherDevice : page.shown === "needs_link" ? thisDevice : waiting
    }

    Component {
        id: anotherDevice
        LinkAnotherDeviceView {
            onCloseRequested: page.closeRequested()
        }
    }
    Component {
        id: thisDevice
        LinkThisDeviceView {
            onCloseRequested: page.closeRequested()
        }
    }
    Component {
        id: waiting
        Item {
            Label {
                anchors.centerIn: parent
                width: Math.min(implicitWidth, parent.width - 48)
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.WordWrap
                text: qsTr("Waiting for this device's encryption keys…")
            }
        }
    }
}
