import QtQuick
import QtQuick.Controls
import QtTest
import Kandro.ChatDetail
import Kandro.Testing

// The crop sheet over a draft list: "1:1" writes the square crop and the
// entry keeps the user's picture as its source; Cancel and Escape change
// nothing and leave the user's picture in place; a zoom on "Original" crops
// at the picture's proportions.
Item {
    id: host
    width: 960
    height: 720

    Component {
        id: sheetComponent
        PostCropSheet {}
    }

    // The user's picture: a gradient with a grid of discs, so that the
    // screenshots show where the frame sits.
    Component {
        id: patternComponent
        Rectangle {
            width: 640
            height: 480
            gradient: Gradient {
                orientation: Gradient.Horizontal
                GradientStop { position: 0; color: "#e0603a" }
                GradientStop { position: 1; color: "#2f7fd0" }
            }
            Grid {
                anchors.centerIn: parent
                columns: 5
                spacing: 24
                Repeater {
                    model: 15
                    Rectangle {
                        required property int index
                        width: 84
                        height: 84
                        radius: 42
                        color: index % 2 ? "white" : "#203040"
                    }
                }
            }
        }
    }

    Component {
        id: pictureComponent
        Image {}
    }

    SignalSpy {
        id: edited
        signalName: "filesEdited"
    }

    TestCase {
        id: test
        name: "PostCropSheet"
        when: windowShown

        property int made: 0

        function shoot(name) {
            const path = TestChat.screenshotPath(name);
            if (path === "")
                return;
            let saved = false;
            verify(host.Window.window.contentItem.grabToImage(r => saved = r.saveToFile(path)));
            tryVerify(() => saved);
        }

        // A 640 × 480 picture of the user's as the only draft entry.
        function draft() {
            made += 1;
            const path = TestChat.writePicture("crop-source-" + made, "#3080c0");
            const pattern = createTemporaryObject(patternComponent, host);
            let saved = false;
            verify(pattern.grabToImage(r => saved = r.saveToFile(path)));
            tryVerify(() => saved);
            pattern.visible = false;
            return {
                id: "7a0c5e4e-1b2d-4c3a-9e8f-00000000000" + made,
                url: path,
                isVideo: false
            };
        }

        // The sheet as it is in the turn of the event loop that opened it:
        // before its first frame, when the shape bar's list has not yet
        // placed its buttons at the width the sheet gives it (a slow machine
        // leaves the sheet so for a while). Every case starts from there, so
        // each must wait for what it uses to be laid out (see `shown`).
        function openSheet(entry) {
            const sheet = createTemporaryObject(sheetComponent, host, { files: [entry] });
            verify(sheet !== null);
            edited.clear();
            edited.target = sheet;
            sheet.request(entry);
            // The picture is decoded off the main thread; each turn is one
            // pass over the events that arrived.
            const deadline = Date.now() + 5000;
            while (!sheet.opened && Date.now() < deadline)
                wait(0);
            verify(sheet.opened);
            verify(sheet.view.crop.crop.width > 0);
            return sheet;
        }

        // Waits until `item` and everything that places it (the layouts, the
        // shape bar's list) are laid out, as a person waits for the sheet to
        // show before pointing at a part of it: before that, a click at the
        // centre of one shape's button can land on another.
        function shown(item) {
            for (let p = item; p; p = p.parent)
                verify(waitForItemPolished(p), "laid out: " + p);
            return item;
        }

        // The size of the picture file at `path`, as a loaded picture.
        function pictureSize(path) {
            const image = createTemporaryObject(pictureComponent, host, { source: "file://" + path });
            tryVerify(() => image.status !== Image.Loading);
            compare(image.status, Image.Ready);
            return Qt.size(image.implicitWidth, image.implicitHeight);
        }

        function click(sheet, name) {
            const item = findChild(sheet.contentItem, name);
            verify(item !== null, name);
            mouseClick(shown(item));
        }

        function test_squareCropKeepsTheSource() {
            const entry = draft();
            const sheet = openSheet(entry);
            shoot("post-crop-original");
            click(sheet, "postCrop.shape.1");
            tryCompare(sheet.view.crop, "shape", 1);
            const frame = sheet.view.crop.frame;
            compare(frame.width, frame.height);
            shoot("post-crop-square");

            click(sheet, "postCrop.done");
            compare(edited.count, 1);
            const files = edited.signalArguments[0][0];
            compare(files.length, 1);
            verify(files[0].id !== entry.id);
            compare(files[0].original, entry.url);
            verify(/\/post-crop-[0-9A-F-]{36}\.jpg$/.test(files[0].url), files[0].url);
            compare(pictureSize(files[0].url), Qt.size(480, 480));
            compare(pictureSize(entry.url), Qt.size(640, 480));
            tryVerify(() => !sheet.opened);
            compare(sheet.cropping.presenting, false);
        }

        function test_doneAtOnceKeepsThePicture() {
            const entry = draft();
            const sheet = openSheet(entry);
            click(sheet, "postCrop.done");
            compare(edited.count, 1);
            const files = edited.signalArguments[0][0];
            compare(files.length, 1);
            compare(files[0].url, entry.url);
            compare(files[0].original, undefined);
            verify(files[0].id !== entry.id);
            tryVerify(() => !sheet.opened);
        }

        function test_cancelChangesNothing_data() {
            return [
                { tag: "Cancel", escape: false },
                { tag: "Escape", escape: true }
            ];
        }

        function test_cancelChangesNothing(data) {
            const entry = draft();
            const sheet = openSheet(entry);
            click(sheet, "postCrop.shape.4");
            tryCompare(sheet.view.crop, "shape", 4);
            if (!data.escape)
                shoot("post-crop-wide");
            if (data.escape)
                keyClick(Qt.Key_Escape);
            else
                click(sheet, "postCrop.cancel");
            tryVerify(() => !sheet.opened);
            compare(sheet.cropping.presenting, false);
            compare(edited.count, 0);
            compare(sheet.files.length, 1);
            compare(sheet.files[0].url, entry.url);
            compare(pictureSize(entry.url), Qt.size(640, 480));
        }

        function test_zoomOnOriginalCropsAtThePictureProportions() {
            const entry = draft();
            const sheet = openSheet(entry);
            const area = shown(findChild(sheet.contentItem, "postCrop.area"));
            const state = sheet.view.crop;
            compare(state.touched, false);
            mouseWheel(area, area.width / 2, area.height / 2, 0, 240);
            tryVerify(() => state.magnification > 1);
            verify(state.touched);
            shoot("post-crop-zoomed");

            // A drag to the right shows more of the picture's left side, and
            // the scroll stays where the drag left it.
            const flick = shown(findChild(sheet.contentItem, "postCrop.scroll"));
            const x = state.crop.x;
            mouseDrag(flick, flick.width / 2, flick.height / 2, 120, 0);
            tryVerify(() => !flick.moving);
            verify(state.crop.x < x, state.crop.x + " < " + x);
            fuzzyCompare(flick.contentX, state.contentX, 0.001);

            click(sheet, "postCrop.done");
            compare(edited.count, 1);
            const files = edited.signalArguments[0][0];
            const size = pictureSize(files[0].url);
            verify(size.width < 640 && size.width > 200, size.width);
            fuzzyCompare(size.width / size.height, 4 / 3, 0.02);
        }
    }
}
