import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Kandro.Polls
import Kandro.Ui

// The sheet in which a poll or a quiz is written. The creator sets
// `startPoll` (the attached poll's map, or null for a new poll) and
// `asksAnonymity`, then opens it. "Done", enabled only while the poll keeps
// every limit, hands the finished poll to `doneAction` once and closes the
// sheet; "Cancel" and Escape close it without handing anything over. The
// limits only hold "Done" back: typing is never cut short.
Dialog {
    id: sheet

    // The poll to start from (a poll map), or null for a new poll.
    property var startPoll: null
    // Offer "Anonymous Voting" (its being off makes the poll open).
    property bool asksAnonymity: false
    // Called with the finished poll map.
    property var doneAction: null

    // The poll as written.
    property string question: ""
    property var options: ["", ""]
    property bool multiple: false
    property bool quiz: false
    property var correct: []
    property string explanation: ""
    property bool anonymous: true

    readonly property var form: ({
            question: question,
            options: options,
            multiple: multiple,
            quiz: quiz,
            correct: correct,
            explanation: explanation,
            anonymous: anonymous
        })
    readonly property bool valid: PostRules.formValid(form)

    signal dismissed

    // Reloads the fields from `startPoll`; the creator calls it before each
    // opening, so nothing of an earlier visit carries over.
    function reset() {
        const f = PostRules.formFor(startPoll);
        question = f.question;
        options = f.options;
        multiple = f.multiple;
        quiz = f.quiz;
        correct = f.correct;
        explanation = f.explanation;
        anonymous = f.anonymous;
    }
    function setOption(index, text) {
        const next = options.slice();
        next[index] = text;
        options = next;
    }
    function addOption() {
        if (PostRules.canAddOption(options.length))
            options = options.concat([""]);
    }
    // Deletes the option rows `offsets` unless fewer than two would remain.
    function deleteOptions(offsets) {
        const after = PostRules.afterDeleting(form, offsets);
        if (!after)
            return;
        options = after.options;
        correct = after.correct;
    }
    function toggleCorrect(index) {
        correct = PostRules.toggledCorrect(form, index);
    }
    function finish() {
        if (!valid)
            return;
        const poll = PostRules.makePoll(form, asksAnonymity);
        if (doneAction)
            doneAction(poll);
        close();
    }

    objectName: "pollForm.sheet"
    parent: Overlay.overlay
    anchors.centerIn: parent
    modal: true
    padding: 0
    implicitWidth: 520
    implicitHeight: 600
    width: Math.min(implicitWidth, parent ? parent.width - 40 : implicitWidth)
    height: Math.min(implicitHeight, parent ? parent.height - 40 : implicitHeight)
    closePolicy: Popup.CloseOnEscape

    onAboutToShow: reset()
    onClosed: dismissed()

    header: ToolBar {
        background: Rectangle {
            color: AppPalette.gray6
        }
        RowLayout {
            anchors.fill: parent
            anchors.leftMargin: 8
            anchors.rightMargin: 8
            Button {
                objectName: "pollForm.cancel"
                flat: true
                text: qsTr("Cancel")
                onClicked: sheet.close()
            }
            Label {
                objectName: "pollForm.title"
                Layout.fillWidth: true
                horizontalAlignment: Text.AlignHCenter
                font.bold: true
                text: qsTr("New Poll")
            }
            Button {
                objectName: "pollForm.done"
                highlighted: true
                enabled: sheet.valid
                text: qsTr("Done")
                onClicked: sheet.finish()
            }
        }
    }

    contentItem: ScrollView {
        id: scroller
        clip: true
        contentWidth: availableWidth

        ColumnLayout {
            objectName: "pollForm.form"
            width: scroller.availableWidth
            spacing: 10

            Item {
                implicitHeight: 2
            }

            FramedTextArea {
                objectName: "pollForm.question"
                Layout.fillWidth: true
                Layout.leftMargin: 16
                Layout.rightMargin: 16
                wrapMode: TextEdit.Wrap
                placeholderText: qsTr("Question")
                text: sheet.question
                onTextChanged: sheet.question = text
            }

            Label {
                objectName: "pollForm.optionsHeader"
                Layout.leftMargin: 16
                color: AppPalette.secondaryText
                font.pointSize: 10
                text: sheet.quiz ? qsTr("Right Answers") : qsTr("Options")
            }

            // The option rows come and go with the options, so they stand in a
            // Column: a Quick layout keeps a removed row in its arrangement until
            // its next polish and can arrange it again before that, already deleted.
            Column {
                id: optionRows
                objectName: "pollForm.optionRows"
                Layout.fillWidth: true
                Layout.leftMargin: 16
                Layout.rightMargin: 16
                visible: optionRepeater.count > 0
                spacing: 10
                Repeater {
                    id: optionRepeater
                    objectName: "pollForm.options"
                    model: sheet.options.length
                    delegate: RowLayout {
                        id: row
                        required property int index
                        width: optionRows.width
                        spacing: 8

                        ToolButton {
                            objectName: "pollForm.correct." + row.index
                            readonly property bool isRight: sheet.correct.indexOf(row.index) >= 0
                            visible: sheet.quiz
                            flat: true
                            text: isRight ? "\u2714" : "\u25CB"
                            palette.buttonText: isRight ? "#34c759" : AppPalette.secondaryText
                            onClicked: sheet.toggleCorrect(row.index)
                        }
                        TextField {
                            id: optionField
                            objectName: "pollForm.option." + row.index
                            Layout.fillWidth: true
                            placeholderText: qsTr("Option %1").arg(row.index + 1)
                            Accessible.name: placeholderText
                            text: sheet.options[row.index] !== undefined ? sheet.options[row.index] : ""
                            onTextEdited: sheet.setOption(row.index, text)
                            // The row's delete action, from the keyboard.
                            Keys.onPressed: event => {
                                if (event.key === Qt.Key_Delete && (event.modifiers & Qt.ControlModifier)) {
                                    sheet.deleteOptions([row.index]);
                                    event.accepted = true;
                                }
                            }
                        }
                        ToolButton {
                            objectName: "pollForm.delete." + row.index
                            flat: true
                            enabled: sheet.options.length > 2
                            text: "\u2212"
                            onClicked: sheet.deleteOptions([row.index])
                        }
                    }
                }
            }

            Button {
                objectName: "pollForm.addOption"
                Layout.leftMargin: 16
                visible: sheet.options.length < 10
                flat: true
                text: qsTr("Add Option")
                onClicked: sheet.addOption()
            }

            Rectangle {
                Layout.fillWidth: true
                Layout.leftMargin: 16
                Layout.rightMargin: 16
                implicitHeight: 1
                color: AppPalette.gray4
            }

            Switch {
                objectName: "pollForm.quiz"
                Layout.leftMargin: 16
                text: qsTr("Quiz")
                checked: sheet.quiz
                onToggled: sheet.quiz = checked
            }
            Switch {
                objectName: "pollForm.multiple"
                Layout.leftMargin: 16
                visible: !sheet.quiz
                text: qsTr("Several Answers")
                checked: sheet.multiple
                onToggled: sheet.multiple = checked
            }
            Switch {
                objectName: "pollForm.anonymous"
                Layout.leftMargin: 16
                visible: sheet.asksAnonymity
                text: qsTr("Anonymous Voting")
                checked: sheet.anonymous
                onToggled: sheet.anonymous = checked
            }

            FramedTextArea {
                objectName: "pollForm.explanation"
                Layout.fillWidth: true
                Layout.leftMargin: 16
                Layout.rightMargin: 16
                visible: sheet.quiz
                wrapMode: TextEdit.Wrap
                placeholderText: qsTr("Explanation")
                text: sheet.explanation
                onTextChanged: sheet.explanation = text
            }

            Item {
                implicitHeight: 10
            }
        }
    }
}
