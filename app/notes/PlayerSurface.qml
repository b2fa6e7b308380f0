pragma ComponentBehavior: Bound
import QtQuick
import QtMultimedia
import Kandro.Video
import Kandro.Notes

// The picture of a video note's playback, filling the surface and cropped at
// the sides or at the top and bottom. A new player of the same playback
// shows in the same surface.
VideoPicture {
    id: surface

    property VideoNotePlayback playback

    fillMode: VideoPicture.PreserveAspectCrop

    Binding {
        target: surface.playback
        when: surface.playback !== null
        property: "videoSink"
        value: surface.videoSink
        restoreMode: Binding.RestoreNone
    }
}
