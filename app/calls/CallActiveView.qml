import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Kandro.Account
import Kandro.Calls
import Kandro.Library
import Kandro.Ui
import Kandro.Video

// The running call: the peer's video, or for a voice call (and a video call
// whose decoder is not there yet) the peer's avatar and name; a movable
// self-view in a video call (the user's own avatar while no camera is
// found); the name with the security line, the status, the timer and the
// banners at the top; the controls at the bottom.
Item {
    id: view

    required property CallViewModel callVM
    // The app's profile store for the avatar; the app's own when null.
    property QtObject profiles: null
    property bool compact: false
    // This device's encryption state; the app's own when empty.
    property string e2eeState: ""
    // The user's own id, for the self-view's avatar without a camera.
    property string selfId: ""
    readonly property alias screen: model

    readonly property bool isVideo: !!callVM && callVM.hasVideo
    readonly property bool showsRemoteVideo: isVideo && callVM.remoteVideo !== null

    objectName: isVideo ? "call.active.view.video" : "call.active.view.voice"

    ActiveCallModel {
        id: model
        callVM: view.callVM
        compact: view.compact
        Component.onCompleted: if (view.e2eeState !== "") e2eeState = view.e2eeState
    }
    onE2eeStateChanged: if (e2eeState !== "") model.e2eeState = e2eeState

    Rectangle {
        anchors.fill: parent
        color: "black"
    }

    RemoteVideoView {
        objectName: "call.active.remoteVideo"
        anchors.fill: parent
        visible: view.showsRemoteVideo
        decoder: view.showsRemoteVideo ? view.callVM.remoteVideo : null
    }

    ColumnLayout {
        objectName: "call.active.voice"
        anchors.centerIn: parent
        visible: !view.showsRemoteVideo
        spacing: 12
        PeerAvatar {
            objectName: "call.active.avatar"
            Layout.alignment: Qt.AlignHCenter
            kandroId: model.active ? view.callVM.peerId : ""
            initial: model.initial
            tint: CallColors.blue
            tintOpacity: 0.3
            explicit: true
            photo: texts.peerPhoto(model.active ? view.callVM.peerId : "")
            size: view.compact ? 56 : 120
            font: Qt.font({ bold: true, pixelSize: view.compact ? 24 : 48 })
            store: view.profiles
        }
        Label {
            objectName: "call.active.avatarName"
            Layout.alignment: Qt.AlignHCenter
            visible: !view.compact
            text: model.peerName
            textFormat: Text.PlainText
            color: "white"
            font.pointSize: 17
            font.weight: Font.DemiBold
        }
    }

    CallTexts {
        id: texts
    }

    // The self-view: centred where the model puts it, dragged by hand.
    Rectangle {
        id: pip
        objectName: "call.active.pip"
        readonly property point centre: {
            void model.pipFraction;
            return model.pipCentre(view.width, view.height);
        }
        readonly property bool noCamera: view.isVideo && view.callVM.cameraMissing
        visible: view.isVideo
        Accessible.role: Accessible.Graphic
        Accessible.name: noCamera ? qsTr("No camera found") : qsTr("Self view")
        Accessible.description: AccessibleIds.of(objectName)
        width: view.compact ? 66 : 120
        height: view.compact ? 88 : 160
        x: centre.x - width / 2
        y: centre.y - height / 2
        radius: 12
        color: "#1c1c1e"
        clip: true
        scale: model.isDragging ? 1.08 : 1
        Behavior on scale {
            NumberAnimation {
                duration: 120
                easing.type: Easing.OutQuad
            }
        }
        LocalPreviewView {
            anchors.fill: parent
            visible: !pip.noCamera
            session: view.isVideo ? view.callVM.cameraSession : null
            cameraID: view.callVM ? view.callVM.localCameraID : ""
            onLog: line => view.callVM.log(line)
        }
        PeerAvatar {
            objectName: "call.active.selfAvatar"
            anchors.centerIn: parent
            visible: pip.noCamera
            kandroId: view.selfId
            initial: texts.initial(view.selfId)
            tint: CallColors.blue
            tintOpacity: 0.3
            explicit: true
            size: view.compact ? 44 : 72
            font: Qt.font({ bold: true, pixelSize: view.compact ? 18 : 28 })
            store: view.profiles
        }
        DragHandler {
            id: drag
            target: null
            dragThreshold: 10
            onTranslationChanged: if (active)
                model.dragChanged(translation.x, translation.y, view.width, view.height)
            onActiveChanged: if (!active) model.dragEnded()
        }
    }

    // The top: name and security line, status, timer and the banners.
    ColumnLayout {
        anchors.top: parent.top
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.topMargin: view.compact ? 8 : 40
        spacing: 6

        RowLayout {
            Layout.alignment: Qt.AlignHCenter
            spacing: 6
            SymbolImage {
                id: lock
                objectName: "call.active.security." + view.callVM.callSecurity
                visible: model.securitySymbol !== ""
                name: model.securitySymbol
                color: "white"
                opacity: model.securityOpacity
                pointSize: view.compact ? 13 : 17
                // A screen reader reads the state as the alert explains it.
                Accessible.role: Accessible.Button
                Accessible.name: model.securityExplanation
                Accessible.description: AccessibleIds.of(objectName)
                Accessible.onPressAction: securityAlert.open()
                // The tap target reaches 8 points past the icon.
                MouseArea {
                    objectName: "call.active.securityTap"
                    anchors.fill: parent
                    anchors.margins: -8
                    onClicked: securityAlert.open()
                }
            }
            Label {
                objectName: "call.active.name"
                text: model.peerName
                textFormat: Text.PlainText
                color: "white"
                font.pointSize: view.compact ? 15 : 20
                font.weight: Font.DemiBold
            }
        }
        Label {
            objectName: view.isVideo ? "call.active.status.video" : "call.active.status.voice"
            Layout.alignment: Qt.AlignHCenter
            visible: !view.compact && model.active
            text: view.isVideo ? qsTr("Video call in progress") : qsTr("Voice call in progress")
            color: Qt.rgba(CallColors.green.r, CallColors.green.g, CallColors.green.b, 0.8)
            font.pointSize: 13
        }
        Label {
            objectName: "call.active.timer"
            Layout.alignment: Qt.AlignHCenter
            text: model.timerText
            color: Qt.rgba(CallColors.gray.r, CallColors.gray.g, CallColors.gray.b, 0.6)
            font.pointSize: view.compact ? 13 : 20
            font.weight: Font.Medium
        }
        Rectangle {
            objectName: "call.active.clearBanner"
            Layout.alignment: Qt.AlignHCenter
            visible: model.showClearBanner
            implicitWidth: clearColumn.implicitWidth + 20
            implicitHeight: clearColumn.implicitHeight + 20
            radius: 14
            color: Qt.rgba(CallColors.orange.r, CallColors.orange.g, CallColors.orange.b, 0.85)
            ColumnLayout {
                id: clearColumn
                anchors.centerIn: parent
                spacing: 8
                RowLayout {
                    Layout.alignment: Qt.AlignHCenter
                    spacing: 4
                    SymbolImage {
                        name: "lock.open.fill"
                        color: "white"
                        pointSize: 11
                    }
                    Label {
                        text: qsTr("This call is not encrypted")
                        color: "white"
                        font.pointSize: 11
                        font.weight: Font.DemiBold
                    }
                }
                RowLayout {
                    Layout.alignment: Qt.AlignHCenter
                    spacing: 8
                    PillButton {
                        objectName: "call.active.clearBanner.end"
                        text: qsTr("End")
                        fill: CallColors.red
                        onClicked: view.callVM.hangUp()
                    }
                    PillButton {
                        objectName: "call.active.clearBanner.continue"
                        text: qsTr("Continue without encryption")
                        fill: Qt.rgba(1, 1, 1, 0.25)
                        onClicked: model.continueWithoutEncryption()
                    }
                }
            }
        }
        CapsuleBanner {
            objectName: "call.active.microphoneSilentBanner"
            Layout.alignment: Qt.AlignHCenter
            visible: view.callVM.microphoneSeemsSilent
            text: qsTr("Microphone isn't sending audio")
            symbol: "mic.slash.fill"
            fill: CallColors.orange
        }
    }

    Rectangle {
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        height: controls.implicitHeight + (view.compact ? 0 : 16)
        color: Qt.rgba(0, 0, 0, 0.6)
        CallControlPanel {
            id: controls
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.top: parent.top
            callVM: view.callVM
            screen: model
        }
    }

    Dialog {
        id: securityAlert
        objectName: "call.active.securityAlert"
        parent: Overlay.overlay
        anchors.centerIn: parent
        modal: true
        title: qsTr("Encryption")
        header: AlertTitle {
            dialog: securityAlert
        }
        width: Math.min(340, view.width - 32)
        standardButtons: Dialog.Ok
        Label {
            objectName: "call.active.securityText"
            width: securityAlert.availableWidth
            wrapMode: Text.WordWrap
            text: model.securityExplanation
        }
    }

    component PillButton: AbstractButton {
        id: pill
        property color fill
        padding: 0
        implicitWidth: pillText.implicitWidth + 24
        implicitHeight: pillText.implicitHeight + 12
        background: Rectangle {
            radius: height / 2
            color: pill.fill
        }
        contentItem: Label {
            id: pillText
            text: pill.text
            horizontalAlignment: Text.AlignHCenter
            verticalAlignment: Text.AlignVCenter
            color: "white"
            font.pointSize: 11
            font.weight: Font.DemiBold
        }
    }
}
