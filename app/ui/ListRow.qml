import QtQuick
import QtQuick.Controls
import Kandro.Ui

// A row of a list that the keyboard walks; Return, Enter or Space open it
// as a click does, and the row with the focus is framed.
//
// In a ListView the list is one stop of Tab (give it `activeFocusOnTab`)
// and keeps its focus on its current row; Up and Down move it, and a click
// makes the row current so that the keyboard goes on from there. Elsewhere
// (rows of a Repeater, a settings page) each row is a stop of Tab, and Up
// and Down go to the row above or below it in the same column: a row of
// the same parent, or one that lines up with it in another box of the page
// (the next group of rows); never to a button or a field between them.
ItemDelegate {
    id: row

    readonly property var ownerList: ListView.view

    // The next or previous row beside this one, or null.
    function rowBeside(forward) {
        const next = nextItemInFocusChain(forward) as ListRow;
        if (!next || next === row || next.ownerList)
            return null;
        if (next.parent === row.parent)
            return next;
        const here = row.mapToItem(null, 0, 0);
        const there = next.mapToItem(null, 0, 0);
        return Math.abs(here.x - there.x) < 1 && Math.abs(row.width - next.width) < 1 ? next : null;
    }
    function stepTo(forward, event) {
        const next = ownerList ? null : rowBeside(forward);
        if (next)
            next.forceActiveFocus(forward ? Qt.TabFocusReason : Qt.BacktabFocusReason);
        event.accepted = next !== null;
    }

    focusPolicy: ownerList ? Qt.NoFocus : Qt.TabFocus
    focus: ownerList ? ListView.isCurrentItem : false
    Keys.onReturnPressed: clicked()
    Keys.onEnterPressed: clicked()
    Keys.onUpPressed: event => stepTo(false, event)
    Keys.onDownPressed: event => stepTo(true, event)
    onPressed: {
        if (ownerList)
            ownerList.currentIndex = ownerList.indexAt(x + 1, y + 1);
    }

    FocusFrame {
        objectName: "listRow.focusFrame"
        visible: row.activeFocus
    }
}
