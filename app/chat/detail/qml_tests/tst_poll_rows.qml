import QtQuick
import QtQuick.Controls
import QtTest
import Kandro.ChatDetail
import Kandro.Testing

// Posts with polls in the open chat: the row shows the card, a tap votes
// through the view model, and the rows in view ask for their counts.
Item {
    id: host
    width: 720
    height: 800

    Component {
        id: viewComponent
        ChatDetailView {
            anchors.fill: parent
        }
    }

    TestCase {
        id: test
        name: "PollRows"
        when: windowShown

        property int rooms: 0
        readonly property string closedPoll: '{"question":"Lunch where?","options":["Deli","Noodles","Park"]}'
        readonly property string openPoll: '{"question":"Lunch where?","options":["Deli","Noodles"],"open":true}'

        // `prepare` (optional) runs with the chat's id before the screen opens.
        function openRoom(kind, prepare) {
            rooms += 1;
            const room = "g-poll" + rooms;
            const id = TestChat.makeRoom(room, kind, "");
            if (prepare)
                prepare(id);
            const view = createTemporaryObject(viewComponent, host, {
                chatViewModel: TestChat.chatViewModel,
                appViewModel: TestChat.appViewModel,
                chatId: id
            });
            verify(view !== null);
            TestChat.useRecordingRooms(view.screenState);
            return { view: view, id: id, room: room, list: view.messageList };
        }

        function findChild(item, name) {
            if (!item)
                return null;
            if (item.objectName === name)
                return item;
            for (let i = 0; i < item.children.length; ++i) {
                const found = findChild(item.children[i], name);
                if (found)
                    return found;
            }
            return null;
        }

        function rowWithWire(chat, wire) {
            for (let i = 0; i < chat.list.count; ++i) {
                const item = chat.list.itemAtIndex(i);
                if (item && item.message.wireId === wire)
                    return item;
            }
            return null;
        }

        function withConnection(body) {
            const vm = TestChat.chatViewModel;
            TestChat.connectAs("me");
            try {
                tryCompare(TestChat.session, "connected", true, 10000);
                body();
            } finally {
                TestChat.disconnect();
                tryCompare(TestChat.session, "connected", false, 10000);
                tryVerify(() => !TestChat.isDisconnecting(), 10000);
            }
        }

        function test_aChannelPollVotesThroughTheViewModel() {
            const chat = openRoom("channel");
            withConnection(() => {
                TestChat.addPost(chat.id, "p-1", "Lunch where?", closedPoll, "[3,1,0]", "");
                let row = null;
                tryVerify(() => (row = rowWithWire(chat, "p-1")) !== null, 5000, "the post shows");
                const card = findChild(row, "chatDetail.poll");
                verify(card !== null, "the row shows the poll card");
                tryCompare(card, "visible", true);
                compare(findChild(card, "chatDetail.poll.question").text, "Lunch where?");
                verify(!findChild(row, "message.body").visible, "the text that repeats the question is left out");
                // A subscriber sees no results before voting.
                verify(!findChild(card, "chatDetail.poll.total").visible);
                compare(TestChat.roomRequests(), ["want|" + chat.room + "|p-1|0"], "the row in view asks for counts");

                const option = findChild(card, "chatDetail.poll.option.1");
                verify(option.enabled);
                mouseClick(option);
                tryVerify(() => TestChat.clientCalls().indexOf("vote|" + chat.room + "|p-1|1|0") >= 0, 5000,
                          "the vote went to the service");
                // Accepted: recorded at once, then fresh counts are asked for.
                tryVerify(() => TestChat.roomRequests().indexOf("want|" + chat.room + "|p-1|1") >= 0, 5000);
                const requests = TestChat.roomRequests();
                verify(requests.indexOf("vote|" + chat.room + "|p-1|1|0") >= 0, String(requests));
                verify(requests.indexOf("vote|" + chat.room + "|p-1|1|0") < requests.indexOf("want|" + chat.room + "|p-1|1"));
            });
        }

        function test_theOwnVoteShowsTheResultsAndATapWithdrawsIt() {
            const chat = openRoom("channel");
            withConnection(() => {
                TestChat.addPost(chat.id, "p-2", "", closedPoll, "[2,1,1]", "[0]");
                let row = null;
                tryVerify(() => (row = rowWithWire(chat, "p-2")) !== null, 5000);
                const card = findChild(row, "chatDetail.poll");
                compare(findChild(card, "chatDetail.poll.total").text, "Votes: 4");
                compare(findChild(findChild(card, "chatDetail.poll.option.0"), "chatDetail.poll.percent").text, "50%");
                compare(findChild(findChild(card, "chatDetail.poll.option.0"), "chatDetail.poll.marker").name, "checkmark.circle.fill");
                mouseClick(findChild(card, "chatDetail.poll.option.0"));
                tryVerify(() => TestChat.clientCalls().indexOf("vote|" + chat.room + "|p-2|0|1") >= 0, 5000,
                          "a tap on the own option withdraws the vote");
            });
        }

        function shoot(name) {
            const path = TestChat.screenshotPath(name);
            let saved = false;
            verify(host.Window.window.contentItem.grabToImage(r => saved = r.saveToFile(path)));
            tryVerify(() => saved);
        }

        function test_screenshots() {
            if (TestChat.screenshotPath("x") === "")
                skip("no screenshot folder named");
            const quiz = '{"question":"Which planet is the largest?","options":["Mars","Jupiter","Venus","Earth"],"quiz":{"correct":[1],"explanation":"Jupiter is more than twice as heavy as all the other planets together."}}';
            const several = '{"question":"Which days suit you for the team lunch?","options":["Monday","Wednesday","Friday, if the weather is good enough to sit outside on the terrace"],"multiple":true}';
            const shots = [
                ["poll-not-voted", closedPoll, "[5,3,1]", "", []],
                ["poll-voted", closedPoll, "[5,4,1]", "[1]", []],
                ["poll-multiple-voted", several, "[2,6,3]", "[1,2]", []],
                ["poll-quiz-marking", quiz, "[1,4,0,0]", "", [1]],
                ["poll-quiz-answered", quiz, "[1,5,0,0]", "[0]", []]
            ];
            for (const [name, poll, counts, mine, marks] of shots) {
                const chat = openRoom("channel");
                TestChat.addPost(chat.id, "s-1", "", poll, counts, mine);
                let row = null;
                tryVerify(() => (row = rowWithWire(chat, "s-1")) !== null, 5000);
                const card = findChild(row, "chatDetail.poll");
                for (const i of marks)
                    mouseClick(findChild(card, "chatDetail.poll.option." + i));
                wait(100);
                shoot(name);
                chat.view.destroy();
            }
        }

        // The list hands rows that left it to the posts that come into it:
        // those ask for their counts as new rows do.
        function test_postsScrolledIntoViewAskForTheirCounts() {
            const chat = openRoom("channel", id => {
                for (let i = 1; i <= 40; ++i)
                    TestChat.addPost(id, "r-" + i, "post " + i, "", "", "");
            });
            tryVerify(() => rowWithWire(chat, "r-40") !== null, 5000);
            verify(rowWithWire(chat, "r-5") === null, "an early post is out of view");
            verify(TestChat.roomRequests().indexOf("want|" + chat.room + "|r-5|0") < 0);
            // Up to it as a reader scrolls, a little at a time.
            for (let step = 0; step < 200 && rowWithWire(chat, "r-5") === null; ++step) {
                chat.list.contentY -= 40;
                wait(0);
            }
            verify(rowWithWire(chat, "r-5") !== null, "the early post came into view");
            tryVerify(() => TestChat.roomRequests().indexOf("want|" + chat.room + "|r-5|0") >= 0, 5000,
                      "the early post asked for its counts");
        }

        function test_whichRowsAskForCounts_data() {
            return [
                { tag: "channel post without poll", kind: "channel", poll: "", asks: true },
                { tag: "group post with a counted poll", kind: "group", poll: closedPoll, asks: true },
                { tag: "group post with an open poll", kind: "group", poll: openPoll, asks: false },
                { tag: "group post without poll", kind: "group", poll: "", asks: false }
            ];
        }

        function test_whichRowsAskForCounts(data) {
            const chat = openRoom(data.kind);
            TestChat.addPost(chat.id, "w-1", "hello", data.poll, "", "");
            tryVerify(() => rowWithWire(chat, "w-1") !== null, 5000);
            compare(TestChat.roomRequests(), data.asks ? ["want|" + chat.room + "|w-1|0"] : []);
        }
    }
}
