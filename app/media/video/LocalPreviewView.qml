pragma ComponentBehavior: Bound
// The self-view: the camera's frames filling the view (overflow cropped),
// kept upright. Takes no pointer events itself.
import QtQuick
import QtMultimedia
import Kandro.Video

VideoPicture {
    id: root

    // The camera the preview follows; empty leaves it unchanged.
    property alias cameraID: feed.cameraID
    // The call's capture session (a CameraSessionHandle).
    property alias session: feed.session
    readonly property alias feed: feed

    // Each diagnostic line of the self-view.
    signal log(string line)

    fillMode: VideoPicture.PreserveAspectCrop
    orientation: feed.orientation

    LocalPreviewFeed {
        id: feed
        videoSink: root.videoSink
        onLog: line => root.log(line)
    }
}
