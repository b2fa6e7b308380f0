import QtQuick
import Kandro.Calls

// What the call window shows: the screen of the call's state on black. The
// active call fills the window (compact under 440 × 340); every other screen
// is laid out at 420 × 600 and scaled down to fit, never enlarged. Incoming
// and idle show nothing and ask the window to close.
Item {
    id: content

    property CallViewModel callVM: null
    property QtObject profiles: null
    // This device's encryption state for the active screen; the app's own
    // when empty.
    property string e2eeState: ""
    // The user's own id, for the self-view without a camera.
    property string selfId: ""

    readonly property bool compact: texts.isCompact(width, height)
    readonly property real screenScale: texts.screenScale(width, height)
    readonly property int callState: callVM ? callVM.state : CallSurface.Idle
    readonly property Item shownScreen: screenLoader.item

    // The window should close (the state is incoming or idle).
    signal closeRequested
    // The overlay's own cancel closed the call.
    signal dismissed

    function followState() {
        if (callState === CallSurface.Incoming || callState === CallSurface.Idle)
            closeRequested();
    }

    objectName: "call.window.content"
    Component.onCompleted: followState()
    onCallStateChanged: followState()

    CallTexts {
        id: texts
    }

    Rectangle {
        anchors.fill: parent
        color: "black"
    }

    Item {
        id: frame
        readonly property bool fills: content.callState === CallSurface.Active
        objectName: "call.window.frame"
        anchors.centerIn: parent
        width: fills ? content.width : 420
        height: fills ? content.height : 600
        scale: fills ? 1 : content.screenScale

        Loader {
            id: screenLoader
            anchors.fill: parent
            // The active call's self-view shows the user's avatar without a
            // camera.
            Binding {
                target: screenLoader.item
                property: "selfId"
                value: content.selfId
                when: content.callState === CallSurface.Active
            }
            sourceComponent: {
                switch (content.callState) {
                case CallSurface.Outgoing:
                    return outgoing;
                case CallSurface.Connecting:
                    return connecting;
                case CallSurface.Active:
                    return active;
                case CallSurface.Ended:
                    return ended;
                default:
                    return null;
                }
            }
        }
    }

    Component {
        id: outgoing
        OutgoingCallOverlay {
            callVM: content.callVM
            dismissHandler: content.dismissed
        }
    }
    Component {
        id: connecting
        ConnectingOverlay {
            callVM: content.callVM
            dismissHandler: content.dismissed
        }
    }
    Component {
        id: active
        CallActiveView {
            callVM: content.callVM
            profiles: content.profiles
            compact: content.compact
            e2eeState: content.e2eeState
        }
    }
    Component {
        id: ended
        CallEndedOverlay {
            callVM: content.callVM
        }
    }
}
