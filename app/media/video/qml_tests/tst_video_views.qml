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

    // A plain ground for views that must show a picture over it.
    Rectangle {
        id: stage
        y: 260
        width: 320
        height: 240
        z: 10
        visible: false
        color: "magenta"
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

        SyntheticCallVideo {
            id: stillCall
        }

        function cleanup() {
            stage.visible = false;
        }

        // Sampled points of `view` where the ground shows through.
        function groundShowing(view) {
            const picture = grabImage(stage);
            let ground = 0;
            for (let x = 8; x < view.width; x += 24) {
                for (let y = 8; y < view.height; y += 24) {
                    if (Qt.colorEqual(picture.pixel(x, y), stage.color))
                        ++ground;
                }
            }
            return ground;
        }

        // The last picture stays on screen while no new one comes: a new
        // size, rounded corners or a turn draw it again, never leave the
        // view empty.
        function test_theLastPictureStaysThroughResizeRoundingAndTurn() {
            stage.visible = true;
            const view = createTemporaryObject(removableView, stage,
                                               {decoder: stillCall.decoder, width: 240, height: 180});
            stillCall.play(0, 1);
            tryCompare(view, "framesShown", 1, 5000);
            tryVerify(() => groundShowing(view) === 0, 5000, "the picture fills the view");

            view.width = 320;
            view.height = 240;
            compare(groundShowing(view), 0, "after a resize");
            view.radius = 6;
            compare(groundShowing(view), 0, "after rounding");
            view.orientation = 180;
            compare(groundShowing(view), 0, "after a turn");
            compare(view.framesShown, 1);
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
