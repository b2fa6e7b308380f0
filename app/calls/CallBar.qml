pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import QtQuick.Window
import Kandro.Account
import Kandro.Calls

// The floating call bar: a small frameless window above every other, shown
// while a call is placed, connecting or active. It shows the call's symbol,
// the peer and the time (or the status), and two buttons: back to the call
// window and end. Dragging the call item moves the bar; a double click opens
// the call window. The bar is made once and keeps where it was left.
//
// "Every desktop" is only a hint on X11 (the window manager's sticky state);
// Qt has no flag for it, so the bar stays on the desktop it was shown on
// elsewhere.
Window {
    id: bar

    property CallViewModel callVM: null
    readonly property alias model: model
    property bool placed: false

    transientParent: null

    // The call window should come forward.
    signal openRequested

    objectName: "call.bar"
    flags: Qt.Tool | Qt.FramelessWindowHint | Qt.WindowStaysOnTopHint
           | Qt.WindowDoesNotAcceptFocus
    color: "transparent"
    width: capsule.implicitWidth + 12
    height: capsule.implicitHeight + 12
    visible: model.shown

    // The first showing centres the bar 12 points below the top of the screen.
    onVisibleChanged: {
        if (!visible || placed)
            return;
        placed = true;
        x = Screen.virtualX + (Screen.width - width) / 2;
        y = Screen.virtualY + 12;
    }

    CallBarModel {
        id: model
        callVM: bar.callVM
    }

    Rectangle {
        id: capsule
        anchors.centerIn: parent
        implicitWidth: row.implicitWidth + 16 + 9
        implicitHeight: row.implicitHeight + 18
        radius: height / 2
        color: CallColors.green

        RowLayout {
            id: row
            anchors.left: parent.left
            anchors.leftMargin: 16
            anchors.verticalCenter: parent.verticalCenter
            spacing: 10

            Item {
                objectName: "call.bar.item"
                implicitWidth: item.implicitWidth
                implicitHeight: item.implicitHeight + 12
                RowLayout {
                    id: item
                    anchors.centerIn: parent
                    spacing: 8
                    SymbolImage {
                        name: model.symbol
                        color: "white"
                        pointSize: 13
                    }
                    Label {
                        objectName: "call.bar.peer"
                        text: model.peerId
                        textFormat: Text.PlainText
                        color: "white"
                        font.pointSize: 13
                        font.weight: Font.DemiBold
                        maximumLineCount: 1
                    }
                    Label {
                        objectName: "call.bar.text"
                        text: model.text
                        color: "white"
                        opacity: 0.9
                        font.pointSize: 13
                    }
                }
                // A drag of 2 points or more moves the bar; a double click opens
                // the call window.
                MouseArea {
                    id: mover
                    property point pressedAt
                    property bool moving: false
                    anchors.fill: parent
                    onPressed: mouse => {
                        pressedAt = Qt.point(mouse.x, mouse.y);
                        moving = false;
                    }
                    onPositionChanged: mouse => {
                        const dx = mouse.x - pressedAt.x, dy = mouse.y - pressedAt.y;
                        if (!moving && Math.hypot(dx, dy) < 2)
                            return;
                        moving = true;
                        bar.x += dx;
                        bar.y += dy;
                    }
                    onDoubleClicked: bar.openRequested()
                }
            }
            RoundButton {
                objectName: "call.bar.open"
                implicitWidth: 30
                implicitHeight: 30
                padding: 0
                ToolTip.visible: hovered
                ToolTip.text: qsTr("Return to the call")
                Accessible.name: ToolTip.text
                background: Rectangle {
                    radius: 15
                    color: Qt.rgba(1, 1, 1, 0.25)
                }
                contentItem: SymbolImage {
                    name: "arrow.up.left.and.arrow.down.right"
                    color: "white"
                    pointSize: 12
                }
                onClicked: bar.openRequested()
            }
            RoundButton {
                objectName: "call.bar.hangup"
                implicitWidth: 30
                implicitHeight: 30
                padding: 0
                ToolTip.visible: hovered
                ToolTip.text: qsTr("End Call")
                Accessible.name: ToolTip.text
                background: Rectangle {
                    radius: 15
                    color: CallColors.red
                }
                contentItem: SymbolImage {
                    name: "phone.down.fill"
                    color: "white"
                    pointSize: 13
                }
                onClicked: model.end()
            }
        }
    }
}
