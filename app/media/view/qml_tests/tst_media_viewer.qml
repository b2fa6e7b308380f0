import QtQuick
import QtTest
import Kandro.MediaView
import ViewerFixtures

Item {
    id: root
    width: 800
    height: 600

    Component {
        id: viewerComponent
        MediaViewer {
            anchors.fill: parent
        }
    }

    TestCase {
        name: "MediaViewer"
        when: windowShown

        function makeViewer(props) {
            const viewer = createTemporaryObject(viewerComponent, root, props);
            verify(viewer !== null);
            return viewer;
        }

        function pictureViewer() {
            const viewer = makeViewer({
                    "path": ViewerFixtures.photo
                });
            tryCompare(findChild(viewer, "mediaViewer.picture"), "status", Image.Ready);
            return viewer;
        }

        function closes(viewer) {
            return signalSpy.createObject(viewer, {
                    "target": viewer,
                    "signalName": "closeRequested"
                });
        }

        function test_zoomStepsAndBack() {
            const viewer = pictureViewer();
            const zoomIn = findChild(viewer, "mediaViewer.zoomIn");
            const zoomOut = findChild(viewer, "mediaViewer.zoomOut");
            for (const want of [1.5, 2.25, 3.375, 4.0, 4.0]) {
                mouseClick(zoomIn);
                fuzzyCompare(viewer.zoom, want, 1e-9);
            }
            for (const want of [2.6667, 1.7778, 1.1852, 1.0, 1.0]) {
                mouseClick(zoomOut);
                fuzzyCompare(viewer.zoom, want, 1e-4);
            }
        }

        function test_fourTurnsGiveBackTheUnturnedPictureAndResetTheZoom() {
            const viewer = pictureViewer();
            const box = findChild(viewer, "mediaViewer.pictureBox");
            const wide = box.width / box.height;
            fuzzyCompare(wide, 2, 0.01);
            mouseClick(findChild(viewer, "mediaViewer.zoomIn"));
            mouseClick(findChild(viewer, "mediaViewer.rotate"));
            compare(viewer.zoom, 1);
            fuzzyCompare(box.height / box.width, 2, 0.01);
            for (let i = 0; i < 3; ++i)
                mouseClick(findChild(viewer, "mediaViewer.rotate"));
            compare(viewer.quarterTurns, 4);
            fuzzyCompare(box.width / box.height, 2, 0.01);
            compare(findChild(viewer, "mediaViewer.picture").rotation % 360, 0);
        }

        function test_doubleClickTogglesTwoAndAHalf() {
            const viewer = pictureViewer();
            const box = findChild(viewer, "mediaViewer.pictureBox");
            mouseDoubleClickSequence(box, box.width / 2, box.height / 2);
            compare(viewer.zoom, 2.5);
            // Zoomed, the picture fills the view: anywhere on it returns.
            const flick = findChild(viewer, "mediaViewer.flick");
            mouseDoubleClickSequence(flick, 20, 20);
            compare(viewer.zoom, 1);
        }

        function test_clickBesideTheUnzoomedPictureClosesOnThePictureDoesNot() {
            const viewer = pictureViewer();
            const spy = closes(viewer);
            const box = findChild(viewer, "mediaViewer.pictureBox");
            mouseClick(box, box.width / 2, box.height / 2);
            wait(300);
            compare(spy.count, 0);
            const area = findChild(viewer, "mediaViewer.flick");
            mouseClick(area, area.width / 2, 4);
            tryCompare(spy, "count", 1);
        }

        function test_escapeAndTheCloseButtonClose() {
            const viewer = pictureViewer();
            viewer.forceActiveFocus();
            const spy = closes(viewer);
            keyClick(Qt.Key_Escape);
            compare(spy.count, 1);
            mouseClick(findChild(viewer, "mediaViewer.close"));
            compare(spy.count, 2);
        }

        function test_barByKind_data() {
            return [{
                    "tag": "picture",
                    "props": {
                        "path": ViewerFixtures.photo
                    },
                    "shown": ["rotate", "zoomOut", "zoomIn", "copy", "save", "open"]
                }, {
                    "tag": "video",
                    "props": {
                        "path": ViewerFixtures.photo,
                        "isVideo": true
                    },
                    "shown": ["copy", "save", "open"]
                }, {
                    "tag": "a script named like a photo gets no Open",
                    "props": {
                        "path": ViewerFixtures.script
                    },
                    "shown": ["rotate", "zoomOut", "zoomIn", "copy", "save"]
                }];
        }

        function test_barByKind(data) {
            const viewer = makeViewer(data.props);
            for (const name of ["rotate", "zoomOut", "zoomIn", "copy", "save", "open"])
                compare(findChild(viewer, "mediaViewer." + name).visible, data.shown.indexOf(name) >= 0, name);
        }

        Component {
            id: signalSpy
            SignalSpy {}
        }
    }
}
