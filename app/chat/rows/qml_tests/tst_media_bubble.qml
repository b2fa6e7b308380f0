import QtQuick
import QtTest
import Kandro.MessageRows

Item {
    id: root
    width: 480
    height: 640

    // A file that is on the device: this test itself.
    readonly property string presentFile: Qt.resolvedUrl("tst_media_bubble.qml").toString().replace("file://", "")
    // A GIF of two frames, looping.
    readonly property string gifFile: Qt.resolvedUrl("twoframes.gif").toString().replace("file://", "")

    Component {
        id: bubbleComponent
        MediaBubbleView {}
    }

    // A list 100 high over content 1000 high, the bubble at its top.
    Component {
        id: scrolledComponent
        Flickable {
            property alias bubble: scrolledBubble
            width: 300
            height: 100
            contentHeight: 1000
            MediaBubbleView {
                id: scrolledBubble
                fileId: "g-1"
                type: "gif"
                mediaWidth: 240
                mediaHeight: 180
                localPath: root.gifFile
            }
        }
    }

    TestCase {
        name: "MediaBubbleView"
        when: windowShown

        function makeBubble(props) {
            const base = {
                "fileId": "m-1",
                "type": "photo"
            };
            for (const key in props)
                base[key] = props[key];
            const bubble = createTemporaryObject(bubbleComponent, root, base);
            verify(bubble !== null);
            return bubble;
        }

        function test_size_data() {
            return [{
                    "tag": "landscape",
                    "props": {
                        "mediaWidth": 4000,
                        "mediaHeight": 3000
                    },
                    "size": Qt.size(240, 180),
                    "name": "Photo"
                }, {
                    "tag": "portrait",
                    "props": {
                        "type": "video",
                        "mediaWidth": 1080,
                        "mediaHeight": 1920
                    },
                    "size": Qt.size(240, 320),
                    "name": "Video"
                }, {
                    "tag": "wide",
                    "props": {
                        "mediaWidth": 1920,
                        "mediaHeight": 400
                    },
                    "size": Qt.size(240, 120),
                    "name": "Photo"
                }, {
                    "tag": "no dimensions",
                    "props": {},
                    "size": Qt.size(240, 180),
                    "name": "Photo"
                }, {
                    "tag": "sticker",
                    "props": {
                        "type": "sticker",
                        "mediaWidth": 512,
                        "mediaHeight": 300
                    },
                    "size": Qt.size(140, 140),
                    "name": "Sticker"
                }];
        }

        function test_size(data) {
            const bubble = makeBubble(data.props);
            compare(bubble.implicitWidth, data.size.width);
            compare(bubble.implicitHeight, data.size.height);
            compare(bubble.objectName, "chatDetail.media.m-1");
            // What a screen reader reads of it.
            compare(bubble.Accessible.role, Accessible.Graphic);
            compare(bubble.Accessible.name, data.name);
            compare(bubble.Accessible.description, "", "its id is never read aloud");
        }

        function test_stateLayerAndClick_data() {
            return [{
                    "tag": "ring wins over a failed upload; click does nothing",
                    "props": {
                        "progress": 0.3,
                        "uploadFailed": true,
                        "localPath": root.presentFile
                    },
                    "shown": "media.progressRing",
                    "click": "nothing"
                }, {
                    "tag": "expired and gone",
                    "props": {
                        "expired": true,
                        "localPath": "/nowhere/x.jpg"
                    },
                    "shown": "media.unavailable",
                    "click": "nothing"
                }, {
                    "tag": "failed upload retries",
                    "props": {
                        "uploadFailed": true,
                        "localPath": root.presentFile
                    },
                    "shown": "media.symbol",
                    "click": "retry"
                }, {
                    "tag": "not here: download",
                    "props": {
                        "type": "gif"
                    },
                    "shown": "media.symbol",
                    "click": "download"
                }, {
                    "tag": "expired video still here plays",
                    "props": {
                        "type": "video",
                        "expired": true,
                        "durationMs": 65000,
                        "localPath": root.presentFile
                    },
                    "shown": "media.symbol",
                    "click": "open"
                }];
        }

        function test_stateLayerAndClick(data) {
            const bubble = makeBubble(data.props);
            const downloads = signalSpy.createObject(bubble, {
                "target": bubble,
                "signalName": "downloadRequested"
            });
            const retries = signalSpy.createObject(bubble, {
                "target": bubble,
                "signalName": "retryRequested"
            });
            for (const name of ["media.progressRing", "media.unavailable", "media.symbol"])
                compare(findChild(bubble, name).visible, name === data.shown, name);
            compare(bubble.activate(), data.click);
            compare(downloads.count, data.click === "download" ? 1 : 0);
            compare(retries.count, data.click === "retry" ? 1 : 0);
        }

        function test_durationBadgeOnlyOnVideos() {
            const video = makeBubble({
                    "type": "video",
                    "durationMs": 65000
                });
            const badge = findChild(video, "media.duration");
            verify(badge.visible);
            compare(badge.children[0].text, "1:05");
            verify(!findChild(makeBubble({
                        "type": "video",
                        "durationMs": 0
                    }), "media.duration").visible);
            verify(!findChild(makeBubble({
                        "type": "gif",
                        "durationMs": 65000
                    }), "media.duration").visible);
        }

        function test_spoilerUncoversOnTheFirstClickOnly() {
            const bubble = makeBubble({
                    "spoiler": true,
                    "localPath": root.presentFile
                });
            const cover = findChild(bubble, "media.spoilerCover");
            const blur = findChild(bubble, "media.spoilerBlur");
            verify(cover.visible);
            verify(blur.visible);
            compare(blur.radius, 28);
            mouseClick(bubble);
            // tryCompare takes a number within 0.00001 of 1 as 1, which
            // `reveal` is a millisecond before the fade ends, the cover still
            // up: wait for the cover itself to go.
            tryCompare(cover, "visible", false);
            compare(bubble.reveal, 1);
            verify(!blur.visible);
            verify(findChild(bubble, "media.picture").visible);
            compare(bubble.activate(), "open");
        }

        // A view that hosts the viewer gets the opened media itself, with the
        // kind of viewer they need.
        function test_aHostOpensTheMediaItself_data() {
            return [
                { "tag": "photo", "type": "photo", "isVideo": false, "loops": false },
                { "tag": "video", "type": "video", "isVideo": true, "loops": false },
                { "tag": "gif", "type": "gif", "isVideo": false, "loops": true }
            ];
        }
        function test_aHostOpensTheMediaItself(data) {
            const opened = [];
            const bubble = makeBubble({
                    "type": data.type,
                    "localPath": root.presentFile,
                    "viewerHost": (path, isVideo, loops) => opened.push([path, isVideo, loops])
                });
            mouseClick(bubble);
            compare(opened.length, 1);
            compare(opened[0], [root.presentFile, data.isVideo, data.loops]);
        }

        // A GIF animates while at least a hundredth of it shows in its list;
        // in low-power mode it stands still under the paused badge.
        function test_aGifPlaysOnScreenAndPausesInLowPower() {
            const list = createTemporaryObject(scrolledComponent, root);
            const bubble = list.bubble;
            compare(bubble.height, 180);
            const animation = findChild(bubble, "media.animation");
            const paused = findChild(bubble, "media.gifPaused");
            tryVerify(() => animation.visible && animation.playing);
            verify(!paused.visible);

            list.contentY = 178;  // 2 of 180 rows show
            verify(bubble.onScreen);
            verify(animation.playing);
            list.contentY = 179;  // 1 of 180
            verify(!bubble.onScreen);
            verify(!animation.visible);
            list.contentY = 0;
            verify(animation.playing);

            bubble.lowPower = true;
            verify(!animation.visible);
            verify(paused.visible);
            verify(findChild(bubble, "media.picture").visible);
            list.contentY = 500;
            verify(!paused.visible);
        }

        Component {
            id: signalSpy
            SignalSpy {}
        }
    }
}
