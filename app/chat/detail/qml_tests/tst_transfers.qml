import QtQuick
import QtQuick.Controls
import QtTest
import Kandro.ChatDetail
import Kandro.Testing

// Transfers on the real screen over the real view model: a file's download
// shows its bytes, speed and bar while it runs, a media bubble its ring,
// and a video too long for a media message the offer to go as a file.
Item {
    id: host
    width: 760
    height: 980

    Component {
        id: viewComponent
        ChatDetailView {
            anchors.fill: parent
        }
    }

    TestCase {
        id: test
        name: "Transfers"
        when: windowShown

        property int chats: 0

        function find(item, name) {
            if (!item)
                return null;
            if (item.objectName === name)
                return item;
            const kids = item.children || [];
            for (let i = 0; i < kids.length; ++i) {
                const found = find(kids[i], name);
                if (found)
                    return found;
            }
            return item.contentItem && item.contentItem !== item ? find(item.contentItem, name) : null;
        }

        // The texts of every item called `name` below `item`.
        function names(item, name) {
            let out = [];
            if (!item)
                return out;
            if (item.objectName === name)
                out.push(item.text);
            const kids = item.children || [];
            for (let i = 0; i < kids.length; ++i)
                out = out.concat(names(kids[i], name));
            return out;
        }

        // Signs in, opens a chat of announced files and media with a new
        // peer and runs `body` with the screen and the peer's name.
        function withTransferChat(body) {
            const vm = TestChat.chatViewModel;
            TestChat.connectAs("me");
            tryCompare(TestChat.session, "connected", true, 10000);
            chats += 1;
            const peer = "sender" + chats;
            const view = createTemporaryObject(viewComponent, host, {
                chatViewModel: vm,
                appViewModel: TestChat.appViewModel,
                chatId: TestChat.makeTransferChat(peer)
            });
            verify(view !== null);
            tryVerify(() => view.screenState.hasChat);
            try {
                body(view, peer);
            } finally {
                TestChat.disconnect();
                tryCompare(TestChat.session, "connected", false, 10000);
                tryVerify(() => !TestChat.isDisconnecting(), 10000);
            }
        }

        // A picture of the window for review when a folder is named
        // (KANDRO_SCREENSHOT_DIR).
        function shoot(name) {
            const path = TestChat.screenshotPath(name);
            if (path === "")
                return;
            let saved = false;
            verify(host.Window.window.contentItem.grabToImage(r => saved = r.saveToFile(path)));
            tryVerify(() => saved);
        }

        function test_fileAndMediaShowTheirTransfersMidWay() {
            withTransferChat((view, peer) => {
                const fileId = "file-" + peer;
                // Rows are drawn again as the store changes: each look
                // finds the current one.
                const inRow = name => find(find(view, "file.row." + fileId), name);
                tryVerify(() => inRow("file.download") !== null);
                verify(inRow("file.download").visible);
                // Clicked where the laid-out row shows it.
                waitForRendering(view);
                mouseClick(inRow("file.download"));
                tryVerify(() => inRow("file.progress") !== null);
                // Before any report: nothing done of the announced size.
                tryCompare(inRow("file.progressCount"), "text", "0 KB / 8 MB");
                verify(!inRow("file.progressSpeed").visible);

                TestChat.reportProgress("report.pdf|" + fileId, "download", 2000000, 8000000);
                TestChat.advanceTransferClock(0.5);
                TestChat.reportProgress("report.pdf|" + fileId, "download", 3000000, 8000000);
                tryVerify(() => inRow("file.progressCount").text === "3 MB / 8 MB");
                tryVerify(() => inRow("file.progressSpeed").text === "2 MB/s");
                verify(inRow("file.progressSpeed").visible);
                fuzzyCompare(inRow("file.progressBar").value, 0.375, 0.0001);
                compare(inRow("file.info").text, "8 MB \u00B7 Downloading...");

                // The photo and the video start their downloads from a click
                // and draw their rings.
                const media = name => find(view, "chatDetail.media." + name + "-" + peer);
                const ring = name => find(media(name), "media.progressRing");
                verify(media("photo") !== null && media("video") !== null);
                mouseClick(media("photo"));
                mouseClick(media("video"));
                tryVerify(() => ring("photo").visible && ring("video").visible);
                TestChat.reportProgress("photo.jpg|photo-" + peer, "download", 1600000, 2500000);
                TestChat.reportProgress("clip.mp4|video-" + peer, "download", 500000, 2500000);
                tryVerify(() => Math.abs(ring("photo").value - 0.64) < 1e-9);
                tryVerify(() => Math.abs(ring("video").value - 0.2) < 1e-9);
                verify(!find(media("photo"), "media.symbol").visible);
                shoot("transfers-mid-way");

                // Every byte counted, the file not yet checked: the row
                // still downloads (4 MB more in 0.5 s). Its file ends the
                // transfer, and the last speed stays on the info line.
                TestChat.advanceTransferClock(0.5);
                TestChat.reportProgress("report.pdf|" + fileId, "download", 4000000, 8000000);
                TestChat.advanceTransferClock(0.5);
                TestChat.reportProgress("report.pdf|" + fileId, "download", 8000000, 8000000);
                tryVerify(() => inRow("file.progressCount").text === "8 MB / 8 MB");
                compare(inRow("file.info").text, "8 MB \u00B7 Downloading...");
                TestChat.reportFileReceived(fileId, "report.pdf", "/downloads/report.pdf");
                tryVerify(() => inRow("file.info") !== null && inRow("file.info").text === "8 MB \u00B7 Done \u00B7 8 MB/s");
            });
        }

        function test_tooLongVideoIsOfferedAsAFile() {
            withTransferChat((view, peer) => {
                // The alert is made when it is first shown.
                const area = find(view, "chatDetail.bottomArea");
                compare(area.oversizedVideoAlert, null);
                let alert = null;
                const button = name => find(alert.footer, "chatDetail.oversizedVideo." + name);
                // Cancelled: the offer goes, and the picked copy with it.
                const before = TestChat.temporaryFiles().length;
                TestChat.pickTooLongVideo();
                tryVerify(() => (alert = area.oversizedVideoAlert) !== null && alert.opened, 30000);
                compare(alert.title, "This video is large");
                compare(find(alert.contentItem, "chatDetail.oversizedVideo.message").text,
                        "Videos up to 3 minutes can be sent (this one is 3 min).\nIt can be sent as a file.");
                compare(button("sendAsFile").text, "Send as File");
                compare(button("cancel").text, "Cancel");
                // The refused video's pending row has left the list, and
                // the list has come back within its rows.
                const list = find(view, "chatDetail.messageList");
                tryVerify(() => list.count === 3 && !list.moving &&
                          list.contentY <= list.originY + Math.max(0, list.contentHeight - list.height) + 1);
                waitForRendering(view);
                shoot("too-long-video-offer");
                mouseClick(button("cancel"));
                tryVerify(() => !alert.opened);
                compare(TestChat.temporaryFiles().length, before);
                compare(names(view, "file.name").filter(text => text.indexOf("video-") >= 0).length, 0);

                // Sent as a file: a file card under a neutral name.
                TestChat.pickTooLongVideo();
                tryVerify(() => alert.opened, 30000);
                waitForRendering(view);
                mouseClick(button("sendAsFile"));
                tryVerify(() => !alert.opened);
                tryVerify(() => names(view, "file.name").some(text => /video-\d{4}-\d{2}-\d{2}T\d{6}\.mp4$/.test(text)), 10000);
                shoot("too-long-video-sent-as-file");
            });
        }
    }
}
