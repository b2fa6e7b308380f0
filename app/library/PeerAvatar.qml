pragma ComponentBehavior: Bound
import QtQuick
import Kandro.Library
import QtQuick.Controls
import Kandro.Ui

// The round avatar of a user or group: an explicit photo, else the profile's
// picture (a GIF plays) on its colour, else the colour with the emoji or the
// initial in white, else a disc of the tint with the initial. Coming on
// screen asks the profile store for a fresh profile (never for groups).
Item {
    id: avatar

    property string kandroId
    property string initial
    property color tint: AppPalette.blue
    property var photo: undefined
    property real size: 44
    property font font: Qt.font({ bold: true, pixelSize: Math.round(size * 0.4) })
    property real tintOpacity: 0.2
    property bool explicit: false
    // A profile store; the app's own when not given.
    property var store: null

    readonly property string kind: source.kind

    implicitWidth: size
    implicitHeight: size
    width: size
    height: size

    PeerAvatarSource {
        id: source
        kandroId: avatar.kandroId
        store: avatar.store
        photo: avatar.photo === undefined || avatar.photo === null ? new ArrayBuffer(0) : avatar.photo
    }

    Component.onCompleted: source.appeared(avatar.explicit)
    onVisibleChanged: if (visible) source.appeared(avatar.explicit)

    // The colour behind a picture or emoji, or the tinted disc.
    Rectangle {
        objectName: "avatar.disc"
        anchors.fill: parent
        radius: width / 2
        color: source.kind === "fallback" ? avatar.tint : source.backing
        opacity: source.kind === "fallback" ? avatar.tintOpacity : 1
        visible: source.kind !== "photo"
    }

    AnimatedImageView {
        objectName: "avatar.picture"
        services: LibraryServices
        anchors.fill: parent
        round: true
        visible: source.kind === "photo" || source.kind === "picture"
        imageData: visible ? source.picture : new ArrayBuffer(0)
        // Multisampling smooths the circle's edge.
        layer.enabled: visible
        layer.samples: 4
        layer.smooth: true
    }

    // Part of the picture: the name beside the avatar is what is read.
    Label {
        objectName: "avatar.text"
        Accessible.ignored: true
        anchors.centerIn: parent
        visible: source.kind === "fallback" || source.kind === "color"
        text: source.kind === "color" && source.emoji !== "" ? source.emoji : avatar.initial
        font: source.kind === "color" && source.emoji !== ""
              ? Qt.font({ pixelSize: avatar.size * 0.55 })
              : avatar.font
        color: source.kind === "color" ? (source.emoji !== "" ? palette.windowText : "white") : avatar.tint
    }
}
