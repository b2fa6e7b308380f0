import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import QtQuick.Window
import Kandro.Calls
import Kandro.Ui

// The separate call window ("call"): 520 by 600 points by default, no title
// bar, never smaller than 300 by 240, above the other windows. It exists once
// and opens only when a call screen asks for it; the window can be dragged
// by its background.
Window {
    id: callWindow

    property CallSurface callVM
    // The user's own id, for the self-view without a camera.
    property string selfId: ""

    function present() {
        if (visibility === Window.Minimized)
            showNormal();
        else
            show();
        raise();
        requestActivate();
    }

    objectName: "call"
    title: qsTr("Call")
    width: 520
    height: 600
    minimumWidth: 300
    minimumHeight: 240
    flags: Qt.Window | Qt.FramelessWindowHint | Qt.WindowStaysOnTopHint
    visible: false
    color: "#1c1c1e"
    // Opened while no call is in progress: closes at once.
    onVisibleChanged: if (visible && callContent.item)
        callContent.item.followState()

    // The alerts over the call screens hold the window's keyboard focus.
    ModalFocus {
        window: callWindow
    }
    FocusRing {
        window: callWindow
    }

    // The call screens. Incoming and idle close the window; a cancel on an
    // overlay does too.
    Loader {
        id: callContent
        objectName: "call.contentLoader"
        anchors.fill: parent
        sourceComponent: Component {
            CallWindowContent {}
        }
        onLoaded: {
            item.callVM = Qt.binding(() => callWindow.callVM);
            item.selfId = Qt.binding(() => callWindow.selfId);
        }
        Connections {
            target: callContent.item
            ignoreUnknownSignals: true
            function onCloseRequested() {
                callWindow.close();
            }
            function onDismissed() {
                callWindow.close();
            }
        }
    }

    // The window is dragged by its background.
    MouseArea {
        anchors.fill: parent
        z: -1
        onPressed: callWindow.startSystemMove()
    }

    // Without the call screens: the state in a line and the two buttons.
    ColumnLayout {
        visible: callContent.status !== Loader.Ready
        anchors.centerIn: parent
        spacing: 12
        Label {
            objectName: "call.state"
            Layout.alignment: Qt.AlignHCenter
            color: "white"
            font.pointSize: 15
            text: {
                if (!callWindow.callVM)
                    return "";
                switch (callWindow.callVM.state) {
                case CallSurface.Outgoing:
                    return qsTr("Calling %1\u2026").arg(callWindow.callVM.peerId);
                case CallSurface.Connecting:
                    return qsTr("Connecting\u2026");
                case CallSurface.Active:
                    return callWindow.callVM.peerId;
                case CallSurface.Ended:
                    return callWindow.callVM.endReason;
                default:
                    return qsTr("No call");
                }
            }
        }
        Label {
            Layout.alignment: Qt.AlignHCenter
            color: "#98989f"
            text: qsTr("The call screen is not part of this version yet.")
        }
        Button {
            objectName: "call.hangUp"
            Layout.alignment: Qt.AlignHCenter
            visible: !!callWindow.callVM && (callWindow.callVM.state === CallSurface.Outgoing
                                             || callWindow.callVM.state === CallSurface.Connecting
                                             || callWindow.callVM.state === CallSurface.Active)
            text: qsTr("Hang up")
            onClicked: callWindow.callVM.hangUp()
        }
        Button {
            objectName: "call.close"
            Layout.alignment: Qt.AlignHCenter
            text: qsTr("Close")
            onClicked: callWindow.close()
        }
    }
}
