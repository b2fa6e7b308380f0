pragma ComponentBehavior: Bound
import QtQuick
import QtMultimedia
import Kandro.Video
import Kandro.Notes

// The video-note camera's live picture, filling the view and cropped. It
// shows as soon as the camera runs, also when made before.
VideoPicture {
    id: preview

    property MessageRecorder recorder

    fillMode: VideoPicture.PreserveAspectCrop

    onRecorderChanged: {
        if (recorder)
            recorder.showCameraIn(videoSink);
    }
    Component.onCompleted: {
        if (recorder)
            recorder.showCameraIn(videoSink);
    }
    Component.onDestruction: {
        if (recorder)
            recorder.showCameraIn(null);
    }
}
