pragma ComponentBehavior: Bound
import QtQuick
import Kandro.MediaView

// The still picture of a piece of media: the file's own (or the poster of a
// video) once it is on the device, else its embedded thumbnail, drawn small
// so that it shows blurred.
Image {
    id: picture

    required property string type
    // The file on the device, "" while it is not here.
    property string presentPath: ""
    // The embedded thumbnail as base64url, "" for none.
    property string thumb: ""

    readonly property bool present: presentPath !== ""
    readonly property string thumbSource: MediaRules.source("thumb", thumb)
    // The file's picture could not be made: the thumbnail stands in until
    // another file or type is given.
    property bool pictureFailed: false

    asynchronous: true
    cache: false
    fillMode: type === "sticker" ? Image.PreserveAspectFit : Image.PreserveAspectCrop
    source: present && !pictureFailed ? MediaRules.source(type === "video" ? "poster" : "bubble", presentPath) : thumbSource
    // A poster that cannot be made falls back to the thumbnail.
    onStatusChanged: {
        if (status === Image.Error && present && thumb !== "")
            pictureFailed = true;
    }
    onPresentPathChanged: pictureFailed = false
    onTypeChanged: pictureFailed = false
    // The thumbnail stands in blurred: few pixels, smoothly scaled.
    sourceSize.width: present ? undefined : 24
    smooth: true
}
