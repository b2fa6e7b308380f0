import QtQuick
import QtTest
import Kandro.Polls

Item {
    id: host
    width: 400
    height: 500

    Component {
        id: cardComponent
        PollCardView {
            width: 320
        }
    }

    TestCase {
        id: test
        name: "PollCardView"
        when: windowShown

        property var sent: []

        function poll(votes, mine, extra) {
            const state = {
                question: "Where do we meet?",
                options: votes.map((_, i) => "place " + i),
                votes: votes,
                mine: mine,
                seesResults: false
            };
            for (const key in (extra || {}))
                state[key] = extra[key];
            return state;
        }

        function quiz(mine, extra) {
            const more = { quiz: { correct: [1], explanation: "It was the second." } };
            for (const key in (extra || {}))
                more[key] = extra[key];
            return poll([2, 1, 1, 0], mine, more);
        }

        function makeCard(state, takesVotes) {
            sent = [];
            const card = createTemporaryObject(cardComponent, host, {
                pollState: state,
                voteAction: takesVotes === false ? null : action => test.sent.push(action)
            });
            verify(card !== null);
            waitForRendering(card);
            return card;
        }

        function option(card, i) {
            const row = findChild(card, "chatDetail.poll.option." + i);
            verify(row !== null, "option " + i);
            return row;
        }

        function part(card, i, name) {
            return findChild(option(card, i), name);
        }

        function tap(card, i) {
            const row = option(card, i);
            mouseClick(row, row.width - 4, row.height / 2);
        }

        function test_resultsShowOnlyOnceVotedOrAllowed_data() {
            return [
                { tag: "hidden", seesResults: false, mine: [], percents: ["", ""], shares: [0, 0], total: "" },
                { tag: "shown anyway", seesResults: true, mine: [], percents: ["75%", "25%"], shares: [0.75, 0.25], total: "Votes: 4" },
                { tag: "voted", seesResults: false, mine: [1], percents: ["75%", "25%"], shares: [0.75, 0.25], total: "Votes: 4" }
            ];
        }

        function test_resultsShowOnlyOnceVotedOrAllowed(data) {
            const card = makeCard(poll([3, 1], data.mine, { seesResults: data.seesResults }));
            compare(findChild(card, "chatDetail.poll.kind").text, "Poll");
            compare(findChild(card, "chatDetail.poll.question").text, "Where do we meet?");
            for (let i = 0; i < 2; ++i) {
                const percent = part(card, i, "chatDetail.poll.percent");
                compare(percent.visible, data.percents[i] !== "", "percent " + i);
                compare(percent.text, data.percents[i]);
                const bar = part(card, i, "chatDetail.poll.bar");
                fuzzyCompare(bar.width, option(card, i).width * data.shares[i], 0.5);
            }
            const total = findChild(card, "chatDetail.poll.total");
            compare(total.visible, data.total !== "");
            compare(total.text, data.total);
            verify(!findChild(card, "chatDetail.poll.answer").visible);
        }

        function test_nobodyVotedShowsZeroPercentAndNoBars() {
            const card = makeCard(poll([0, 0, 0], [], { seesResults: true }));
            for (let i = 0; i < 3; ++i) {
                compare(part(card, i, "chatDetail.poll.percent").text, "0%");
                compare(part(card, i, "chatDetail.poll.bar").width, 0);
            }
            compare(findChild(card, "chatDetail.poll.total").text, "Votes: 0");
        }

        function test_tapsVoteAndWithdraw_data() {
            return [
                { tag: "no choice yet", mine: [], multiple: undefined, option: 1, remove: false },
                { tag: "single choice, another option", mine: [0], multiple: false, option: 1, remove: false },
                { tag: "single choice, own option", mine: [0], multiple: false, option: 0, remove: true },
                { tag: "multiple, own option", mine: [0, 1], multiple: true, option: 1, remove: true }
            ];
        }

        function test_tapsVoteAndWithdraw(data) {
            const extra = data.multiple === undefined ? {} : { multiple: data.multiple };
            const card = makeCard(poll([3, 1], data.mine, extra));
            tap(card, data.option);
            compare(sent.length, 1);
            compare(sent[0].kind, "vote");
            compare(sent[0].option, data.option);
            compare(sent[0].remove, data.remove);
            // The card itself does not change: the owner hands a new state.
            compare(part(card, data.option, "chatDetail.poll.marker").name,
                    data.mine.indexOf(data.option) >= 0 ? "checkmark.circle.fill" : (data.multiple ? "square" : "circle"));
        }

        function test_aQuizIsMarkedThenAnsweredAsAWhole() {
            const card = makeCard(quiz([]));
            compare(findChild(card, "chatDetail.poll.kind").text, "Quiz");
            const answer = findChild(card, "chatDetail.poll.answer");
            verify(answer.visible);
            verify(!answer.enabled, "nothing marked yet");
            for (const i of [2, 0, 2])
                tap(card, i);
            compare(sent.length, 0, "marking sends nothing");
            compare(part(card, 0, "chatDetail.poll.marker").name, "checkmark.square.fill");
            compare(part(card, 2, "chatDetail.poll.marker").name, "square");
            verify(answer.enabled);
            mouseClick(answer);
            compare(sent.length, 1);
            compare(sent[0].kind, "answer");
            compare(sent[0].options, [0]);
            verify(!answer.enabled, "the marks are gone");
            compare(part(card, 0, "chatDetail.poll.marker").name, "square");

            // Marking 3 then 1 answers 1, 3.
            tap(card, 3);
            tap(card, 1);
            mouseClick(answer);
            compare(sent[1].options, [1, 3]);
            verify(!findChild(card, "chatDetail.poll.explanation").visible, "not before answering");
        }

        function test_anAnsweredQuizShowsRightAndWrong() {
            const card = makeCard(quiz([0]));
            const expected = [["xmark.circle.fill", "red"], ["checkmark.circle.fill", "green"], ["circle", "secondary"], ["circle", "secondary"]];
            for (let i = 0; i < 4; ++i) {
                compare(part(card, i, "chatDetail.poll.marker").name, expected[i][0], "marker " + i);
                compare(part(card, i, "chatDetail.poll.marker").color, card.toneColor(expected[i][1]), "colour " + i);
                verify(!option(card, i).enabled, "answered: no more taps");
            }
            verify(!findChild(card, "chatDetail.poll.answer").visible);
            compare(part(card, 0, "chatDetail.poll.percent").text, "50%");
            compare(findChild(card, "chatDetail.poll.total").text, "Votes: 4");
            compare(findChild(card, "chatDetail.poll.explanation").text, "It was the second.");
            tap(card, 2);
            compare(sent.length, 0);

            const bare = makeCard(quiz([0], { quiz: { correct: [1], explanation: "" } }));
            verify(!findChild(bare, "chatDetail.poll.explanation").visible, "an empty explanation");
        }

        function test_aReadOnlyCardNeverReacts_data() {
            return [
                { tag: "quiz", multiple: false, marker: "circle", seesResults: false },
                { tag: "multiple quiz", multiple: true, marker: "square", seesResults: false },
                { tag: "quiz with results", multiple: false, marker: "circle", seesResults: true }
            ];
        }

        function test_aReadOnlyCardNeverReacts(data) {
            const card = makeCard(quiz([], { multiple: data.multiple, seesResults: data.seesResults }), false);
            compare(findChild(card, "chatDetail.poll.kind").text, "Quiz");
            verify(!findChild(card, "chatDetail.poll.answer").visible);
            for (let i = 0; i < 4; ++i) {
                verify(!option(card, i).enabled);
                compare(part(card, i, "chatDetail.poll.marker").name, data.marker);
            }
            compare(findChild(card, "chatDetail.poll.total").visible, data.seesResults);
            tap(card, 1);
            compare(sent.length, 0);
        }
    }
}
