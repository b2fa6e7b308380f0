pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import Kandro.Library
import Kandro.Ui

// The round picture drawn from a profile's avatar members: the picture (a
// GIF plays) on the avatar colour (white when there is none), else the emoji
// or the initials on the colour, or on a grey gradient without one. An emoji
// that is present but empty draws no text at all.
Item {
    id: avatar

    property real size: 100
    // The picture's bytes; shown only while `hasPicture` is set.
    property var picture: undefined
    property bool hasPicture: false
    property string avatarColor
    property string emoji
    property bool hasEmoji: false
    property string initials
    // The font of the emoji ("" for the default).
    property string emojiFamily

    readonly property var colour: AppPalette.colorFromHex(avatarColor)

    objectName: "profile.avatar"
    implicitWidth: size
    implicitHeight: size
    width: size
    height: size

    // The colour behind the picture or the text: the avatar colour, white
    // behind a picture without one, else the grey gradient.
    Rectangle {
        objectName: "profile.avatar.backing"
        anchors.fill: parent
        radius: width / 2
        visible: avatar.colour || avatar.hasPicture ? true : false
        color: avatar.colour ? avatar.colour : "white"
    }
    Rectangle {
        objectName: "profile.avatar.gradient"
        anchors.fill: parent
        radius: width / 2
        visible: !(avatar.colour || avatar.hasPicture)
        gradient: Gradient {
            GradientStop { position: 0; color: Qt.rgba(0.64, 0.64, 0.64, 1) }
            GradientStop { position: 1; color: Qt.rgba(0.48, 0.48, 0.48, 1) }
        }
    }

    AnimatedImageView {
        objectName: "profile.avatar.picture"
        services: LibraryServices
        anchors.fill: parent
        round: true
        visible: avatar.hasPicture
        imageData: avatar.hasPicture ? avatar.picture : new ArrayBuffer(0)
    }

    Label {
        objectName: "profile.avatar.text"
        anchors.centerIn: parent
        visible: !avatar.hasPicture
        textFormat: Text.PlainText
        text: avatar.hasEmoji ? avatar.emoji : avatar.initials
        color: avatar.hasEmoji ? palette.windowText : "white"
        font.family: avatar.hasEmoji && avatar.emojiFamily !== "" ? avatar.emojiFamily
                                                                  : Qt.application.font.family
        font.pixelSize: avatar.hasEmoji ? avatar.size * 0.55 : avatar.size * 0.4
        font.weight: avatar.hasEmoji ? Font.Normal : Font.DemiBold
    }
}
