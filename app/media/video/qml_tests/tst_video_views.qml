import QtQuick
import QtTest
import Kandro.Video
import KandroVideoTest

Item {
    id: scene
    width: 800
    height: 500

    SyntheticCallVideo {
        id: call
    }

    RemoteVideoView {
        id: remote
        anchors.fill: parent
        decoder: call.decoder
    }

    LocalPreviewView {
        id: preview
        width: 160
        height: 120
        anchors.right: parent.right
        anchors.bottom: parent.bottom
    }

    SignalSpy {
        id: previewLines
        target: preview
        signalName: "log"
    }

    TestCase {
        name: "VideoViews"
        when: windowShown

        function test_remoteViewShowsDecodedFrames() {
            call.play(0, 12);
            tryCompare(remote, "framesShown", 12, 5000);
            compare(remote.sourceRect.width, 640);
            compare(remote.sourceRect.height, 480);
            // Letterboxed: the whole 4:3 picture at full height, centred.
            compare(remote.contentRect.height, 500);
            fuzzyCompare(remote.contentRect.width, 500 * 4 / 3, 0.5);
            fuzzyCompare(remote.contentRect.x, (800 - 500 * 4 / 3) / 2, 0.5);
            // The picture is drawn (by either renderer): the bars differ from
            // the empty band beside them.
            const picture = grabImage(scene);
            if (call.screenshotPath !== "")
                picture.save(call.screenshotPath);
            const band = picture.pixel(10, 250);
            let drawn = 0;
            for (let x = 120; x < 680; x += 40) {
                if (!Qt.colorEqual(picture.pixel(x, 250), band))
                    ++drawn;
            }
            verify(drawn >= 10, "columns of the picture drawn: " + drawn);

            // Setting the same decoder again keeps the pictures coming.
            remote.decoder = call.decoder;
            call.play(12, 4);
            tryCompare(remote, "framesShown", 16, 5000);

            if (call.screenshotPath !== "")
                grabImage(scene).save(call.screenshotPath);
        }

        Component {
            id: removableView
            RemoteVideoView {
                width: 64
                height: 48
            }
        }

        SyntheticCallVideo {
            id: otherCall
        }

        function test_removedViewGetsNothing() {
            const view = createTemporaryObject(removableView, scene, {decoder: otherCall.decoder});
            otherCall.play(0, 2);
            tryCompare(view, "framesShown", 2, 5000);
            failOnWarning(/.*/);
            view.destroy();
            wait(0);  // runs the deferred deletion
            // Pictures decoded for a view that is gone are dropped, without a warning.
            otherCall.play(2, 3);
            wait(0);  // delivers anything that was queued for the main thread
        }

        function test_selfViewCameraLines() {
            previewLines.clear();
            preview.cameraID = "no-such-camera";
            preview.cameraID = "no-such-camera";
            preview.cameraID = "";
            compare(previewLines.count, 1);
            compare(previewLines.signalArguments[0][0],
                    "self-view: camera no-such-camera not found, the preview will not rotate");
            compare(preview.cameraID, "no-such-camera");

            preview.feed.applyPreviewAngle(90);
            compare(preview.orientation, 90);
            preview.feed.applyPreviewAngle(45.5);
            compare(previewLines.signalArguments[1][0],
                    "self-view: angle 45.5 not supported by the preview connection");
            compare(preview.orientation, 90);
        }
    }
}
