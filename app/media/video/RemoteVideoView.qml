pragma ComponentBehavior: Bound
// The peer's video: the whole picture, letterboxed. Takes no pointer events
// itself; the screen's gestures on the view get them.
import QtQuick
import QtMultimedia
import Kandro.Video

VideoPicture {
    id: root

    // The call's decoder (a VideoDecoderHandle); setting it again re-attaches.
    property alias decoder: feed.decoder
    readonly property alias framesShown: feed.framesShown

    fillMode: VideoPicture.PreserveAspectFit

    RemoteVideoFeed {
        id: feed
        videoSink: root.videoSink
    }
}
