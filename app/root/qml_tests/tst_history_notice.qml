import QtQuick
import QtQuick.Controls
import QtTest
import Kandro.Root
import Kandro.Testing

// The notice over the main window for a store file with a damaged page: the
// app opened what it could read of the file in memory, and the notice with
// the store's reason is on screen.
Item {
    id: host
    width: 1000
    height: 640

    Component {
        id: noticeComponent
        HistoryUnavailableView {
            anchors.horizontalCenter: parent.horizontalCenter
            anchors.top: parent.top
            anchors.topMargin: 12
        }
    }

    TestCase {
        name: "HistoryUnavailableView"
        when: windowShown

        function test_damagedPageNoticeIsOnScreen() {
            const reason = DamagedHistory.reason;
            verify(reason.indexOf("damaged") >= 0, reason);
            verify(DamagedHistory.readOnlyCopy);
            verify(DamagedHistory.messageCount > 0);

            const notice = createTemporaryObject(noticeComponent, host, {
                reason: reason,
                readOnlyCopy: DamagedHistory.readOnlyCopy
            });
            waitForRendering(notice);
            verify(notice.visible);
            verify(notice.width > 0 && notice.height > 0);
            const topLeft = notice.mapToItem(null, 0, 0);
            const window = host.Window.window;
            verify(topLeft.x >= 0 && topLeft.y >= 0);
            verify(topLeft.x + notice.width <= window.width);
            verify(topLeft.y + notice.height <= window.height);

            const shownReason = findChild(notice, "historyUnavailableReason");
            compare(shownReason.text, reason);
            verify(shownReason.visible && shownReason.height > 0);
            verify(findChild(notice, "historyUnavailableBody").text.indexOf("What could be read") === 0);

            // Drawn, not just laid out: the notice's pixels are not all one colour.
            const image = grabImage(notice);
            let differs = false;
            const first = image.pixel(1, 1);
            for (let x = 0; x < image.width && !differs; x += 3) {
                for (let y = 0; y < image.height && !differs; y += 3) {
                    differs = image.pixel(x, y) !== first;
                }
            }
            verify(differs);
        }
    }
}
