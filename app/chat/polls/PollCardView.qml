pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Kandro.Account
import Kandro.Polls
import Kandro.Ui

// One poll inside a message or a channel post: the kind line, the question,
// a row per option (with the results once they may show), "Answer" while a
// quiz is being answered, a quiz's explanation after answering and the
// total. A tap votes or withdraws the vote through `voteAction`; in an
// unanswered quiz taps mark options and "Answer" sends them as one answer.
// Without `voteAction` the card only shows. Everything but the marks comes
// from `pollState`; the owner hands a new state when counts or own choices
// change.
Column {
    id: card

    // The state map of the poll (question, options, votes, mine, ...).
    property var pollState: ({})
    // Called with an action map ({kind: "vote", option, remove} or {kind:
    // "answer", options}); null: read-only.
    property var voteAction: null
    // The options marked for a quiz answer not yet sent.
    property var marked: []

    readonly property bool takesVotes: typeof voteAction === "function"
    readonly property var view: PollRules.card(pollState, takesVotes, marked)

    function tapOption(index) {
        const result = PollRules.tap(pollState, takesVotes, marked, index);
        marked = result.marked;
        if (result.action && takesVotes)
            voteAction(result.action);
    }

    // Before the card shows another poll: its marks are dropped.
    function reset() {
        marked = [];
    }

    function sendAnswer() {
        const action = PollRules.answer(takesVotes, marked);
        if (action && takesVotes)
            voteAction(action);
        marked = [];
    }

    function toneColor(tone) {
        switch (tone) {
        case "accent":
            return AppPalette.blue;
        case "green":
            return "#34c759";
        case "red":
            return AppPalette.red;
        }
        return AppPalette.secondaryText;
    }

    objectName: "chatDetail.poll"
    spacing: 8

    Label {
        objectName: "chatDetail.poll.kind"
        text: card.view.kind || ""
        textFormat: Text.PlainText
        font.pixelSize: 11
        color: AppPalette.secondaryText
    }

    Label {
        objectName: "chatDetail.poll.question"
        width: card.width
        text: card.view.question || ""
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        font.pixelSize: 15
        font.bold: true
    }

    // One row per option; a new state or new marks change what the rows
    // show, never the rows themselves.
    Repeater {
        model: (card.view.options || []).length
        delegate: AbstractButton {
            id: option

            required property int index
            readonly property var modelData: (card.view.options || [])[index] || ({})

            objectName: "chatDetail.poll.option." + index
            Accessible.name: modelData.text || ""
            Accessible.description: AccessibleIds.of(objectName)
            width: card.width
            enabled: modelData.enabled === true
            leftPadding: 10
            rightPadding: 10
            topPadding: 8
            bottomPadding: 8
            hoverEnabled: false
            onClicked: card.tapOption(index)

            background: Item {
                Rectangle {
                    objectName: "chatDetail.poll.bar"
                    height: parent.height
                    width: parent.width * (option.modelData.share || 0)
                    radius: 8
                    color: Qt.rgba(AppPalette.blue.r, AppPalette.blue.g, AppPalette.blue.b, 0.16)
                }
                Rectangle {
                    anchors.fill: parent
                    radius: 8
                    color: "transparent"
                    border.width: 1
                    border.color: AppPalette.gray4
                }
            }

            contentItem: RowLayout {
                spacing: 8

                SymbolImage {
                    objectName: "chatDetail.poll.marker"
                    Layout.alignment: Qt.AlignVCenter
                    name: option.modelData.symbol || ""
                    color: card.toneColor(option.modelData.tone)
                    pointSize: 15
                }
                Label {
                    objectName: "chatDetail.poll.optionText"
                    Layout.fillWidth: true
                    Layout.alignment: Qt.AlignVCenter
                    text: option.modelData.text || ""
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    font.pixelSize: 13
                    // Rows that take no taps (an answered quiz, a preview)
                    // stay as readable as the others.
                    color: AppPalette.windowText
                }
                Label {
                    objectName: "chatDetail.poll.percent"
                    Layout.leftMargin: 8
                    Layout.alignment: Qt.AlignVCenter
                    visible: text !== ""
                    text: option.modelData.percent || ""
                    textFormat: Text.PlainText
                    font.pixelSize: 12
                    color: AppPalette.secondaryText
                }
            }
        }
    }

    Button {
        objectName: "chatDetail.poll.answer"
        visible: card.view.marking === true
        enabled: card.view.answerEnabled === true
        highlighted: true
        text: PollRules.answerTitle()
        onClicked: card.sendAnswer()
    }

    Label {
        objectName: "chatDetail.poll.explanation"
        visible: text !== ""
        width: card.width
        text: card.view.explanation || ""
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        font.pixelSize: 12
        color: AppPalette.secondaryText
    }

    Label {
        objectName: "chatDetail.poll.total"
        visible: text !== ""
        text: card.view.total || ""
        textFormat: Text.PlainText
        font.pixelSize: 11
        color: AppPalette.secondaryText
    }
}
