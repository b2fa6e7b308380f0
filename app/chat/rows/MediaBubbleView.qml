import QtQuick
import QtQuick.Controls
import QtMultimedia
import Kandro.Video
import Kandro.MediaView
import Kandro.Ui

// One piece of media in a bubble: the picture sized from the stored
// dimensions (the embedded thumbnail, blurred, until the file is here; then
// the file's picture or a video's poster), the control that tells the
// transfer state, a video's duration, the cover of a spoiler, and a click
// that uncovers, retries, downloads or opens the viewer.
Item {
    id: bubble

    required property string fileId
    required property string type
    property real mediaWidth: -1
    property real mediaHeight: -1
    property real durationMs: -1
    // The embedded thumbnail as base64url, "" for none.
    property string thumb: ""
    property string localPath: ""
    property bool isOutgoing: false
    property bool expired: false
    property bool uploadFailed: false
    property bool spoiler: false
    // The transfer's fraction while one runs, else below 0.
    property real progress: -1
    // The bubble takes the width offered and a height from its aspect.
    property bool fillsWidth: false
    property real offeredWidth: 240
    // How the spoiler is uncovered: 0 covered, 1 uncovered.
    property real reveal: 0
    // The system saves power: a GIF stands still under the paused badge.
    property bool lowPower: MediaRules.lowPower
    // Where a click opens the media: a function (path, isVideo, loops) of a
    // view that shows the viewer itself (the shared-media list, whose sheet
    // would hide the window's viewer); null opens the window's viewer.
    property var viewerHost: null
    // At least one hundredth of the bubble shows in the list that scrolls
    // it (or the bubble is shown, outside a list).
    readonly property alias onScreen: visibility.onScreen

    signal downloadRequested
    signal retryRequested

    readonly property string presentPath: MediaRules.resolvedPath(localPath)
    readonly property bool present: presentPath !== ""
    readonly property size fixedSize: MediaRules.bubbleSize(type, mediaWidth, mediaHeight)
    readonly property string control: MediaRules.control(type, progress, expired, uploadFailed, present)
    readonly property bool isSticker: type === "sticker"
    readonly property bool animates: type === "gif" && present && onScreen && !lowPower
    ScrollVisibility {
        id: visibility
    }

    // Before the bubble shows another piece of media: a spoiler it uncovered
    // is covered again.
    function reset() {
        revealAnimation.stop();
        reveal = 0;
    }

    // The routine of a click; what it did ("reveal", "open", ...).
    function activate() {
        const action = MediaRules.click(type, progress, expired, uploadFailed, spoiler, reveal, present);
        switch (action) {
        case "reveal":
            revealAnimation.start();
            break;
        case "retry":
            retryRequested();
            break;
        case "download":
            downloadRequested();
            break;
        case "open":
            MediaRules.postMediaPlayed(fileId, type, isOutgoing);
            if (localPath === "")
                break;
            if (typeof viewerHost === "function")
                viewerHost(localPath, type === "video", type === "gif");
            else
                MediaRules.openViewer(localPath, type === "video", type === "gif");
            break;
        }
        return action;
    }

    objectName: "chatDetail.media." + fileId
    // A screen reader reads the bubble as a picture of its kind.
    Accessible.role: Accessible.Graphic
    Accessible.name: type === "video" ? qsTr("Video") : type === "gif" ? "GIF" : type === "sticker" ? qsTr("Sticker") : qsTr("Photo")
    Accessible.description: AccessibleIds.of(objectName)
    implicitWidth: fillsWidth ? offeredWidth : fixedSize.width
    implicitHeight: fillsWidth ? offeredWidth / MediaRules.fillAspectRatio(mediaWidth, mediaHeight) : fixedSize.height

    NumberAnimation {
        id: revealAnimation
        target: bubble
        property: "reveal"
        to: 1
        duration: 350
        easing.type: Easing.OutQuad
    }

    Rectangle {
        id: frame
        anchors.fill: parent
        radius: 10
        clip: true
        color: bubble.isSticker ? "transparent" : (AppPalette.dark ? "#3a3a3c" : "#d1d1d6")

        // The picture, its animation and (for a spoiler) its blur.
        Item {
            id: pictureLayer
            anchors.fill: parent
            visible: !spoilerBlur.visible

            MediaPicture {
                objectName: "media.picture"
                anchors.fill: parent
                type: bubble.type
                presentPath: bubble.presentPath
                thumb: bubble.thumb
            }

            // A GIF file plays while the bubble is on screen.
            AnimatedImage {
                objectName: "media.animation"
                anchors.fill: parent
                visible: bubble.animates && bubble.presentPath.toLowerCase().endsWith(".gif")
                source: visible ? "file://" + bubble.presentPath : ""
                playing: visible
                fillMode: Image.PreserveAspectCrop
            }

            // A GIF sent as a short clip loops silently while the bubble is
            // on screen.
            Loader {
                anchors.fill: parent
                active: bubble.animates && !bubble.presentPath.toLowerCase().endsWith(".gif")
                sourceComponent: Item {
                    VideoPicture {
                        id: clipOutput
                        objectName: "media.clip"
                        anchors.fill: parent
                        fillMode: VideoPicture.PreserveAspectCrop
                    }
                    ClipPlayer {
                        path: bubble.presentPath
                        frameCache: MediaViewServices.clipFrames
                        videoSink: clipOutput.videoSink
                        active: Qt.application.state !== Qt.ApplicationHidden
                        lowPower: bubble.lowPower
                    }
                }
            }
        }

        // A spoiler's picture is blurred until it is uncovered.
        SoftBlur {
            id: spoilerBlur
            objectName: "media.spoilerBlur"
            anchors.fill: pictureLayer
            sourceItem: pictureLayer
            visible: bubble.spoiler && bubble.reveal < 1
            radius: 28 * (1 - bubble.reveal)
        }

        // In low-power mode a GIF stands still under this badge.
        Rectangle {
            objectName: "media.gifPaused"
            visible: bubble.type === "gif" && bubble.present && bubble.onScreen && bubble.lowPower
            x: 8
            y: parent.height - height - 8
            width: pausedRow.implicitWidth + 14
            height: pausedRow.implicitHeight + 6
            radius: height / 2
            color: Qt.rgba(0, 0, 0, 0.55)
            Row {
                id: pausedRow
                anchors.centerIn: parent
                spacing: 3
                Text {
                    anchors.verticalCenter: parent.verticalCenter
                    text: "\u25B6"
                    color: "white"
                    font.pixelSize: 9
                    font.bold: true
                }
                Text {
                    anchors.verticalCenter: parent.verticalCenter
                    text: "GIF"
                    color: "white"
                    font.pixelSize: 11
                    font.bold: true
                }
            }
        }

        // The spoiler cover: drifting dots over the blurred picture, fading as it is
        // uncovered.
        Rectangle {
            objectName: "media.spoilerCover"
            anchors.fill: parent
            visible: bubble.spoiler && bubble.reveal < 1
            opacity: 1 - bubble.reveal
            color: "transparent"
            Repeater {
                model: 24
                Rectangle {
                    required property int index
                    width: 3
                    height: 3
                    radius: 1.5
                    color: "white"
                    opacity: 0.35 + 0.65 * ((index * 37) % 10) / 10
                    x: ((index * 73) % 97) / 97 * (parent.width - 3)
                    y: ((index * 41) % 89) / 89 * (parent.height - 3)
                }
            }
        }

        // The state layer.
        ProgressRing {
            anchors.centerIn: parent
            visible: bubble.control === "progressRing"
            value: Math.max(bubble.progress, 0)
        }
        Rectangle {
            objectName: "media.unavailable"
            anchors.centerIn: parent
            visible: bubble.control === "unavailable"
            width: unavailableText.implicitWidth + 12
            height: unavailableText.implicitHeight + 12
            radius: height / 2
            color: Qt.rgba(0.95, 0.95, 0.95, 0.8)
            Label {
                id: unavailableText
                anchors.centerIn: parent
                text: qsTr("No longer available")
                font.pixelSize: 11
                color: "black"
            }
        }
        Rectangle {
            objectName: "media.symbol"
            anchors.centerIn: parent
            visible: bubble.control === "retry" || bubble.control === "download" || bubble.control === "play"
            width: 44
            height: 44
            radius: 22
            color: Qt.rgba(0, 0, 0, 0.45)
            Text {
                anchors.centerIn: parent
                text: bubble.control === "retry" ? "\u21BB" : bubble.control === "download" ? "\u2193" : "\u25B6"
                color: "white"
                font.pixelSize: 20
                font.bold: true
            }
        }

        // A video's duration in the bottom leading corner.
        Rectangle {
            objectName: "media.duration"
            visible: MediaRules.showsDurationBadge(bubble.type, bubble.durationMs)
            x: 6
            y: parent.height - height - 6
            width: durationLabel.implicitWidth + 10
            height: durationLabel.implicitHeight + 4
            radius: height / 2
            color: Qt.rgba(0, 0, 0, 0.5)
            Text {
                id: durationLabel
                anchors.centerIn: parent
                text: MediaRules.durationText(bubble.durationMs)
                color: "white"
                font.pixelSize: 10
                font.family: "monospace"
            }
        }
    }

    MouseArea {
        objectName: "media.clickArea"
        anchors.fill: parent
        onClicked: bubble.activate()
    }
}
