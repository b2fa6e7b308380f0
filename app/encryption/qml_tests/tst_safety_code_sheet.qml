import QtQuick
import QtQuick.Controls
import QtTest
import Kandro.Encryption
import EncryptionFixtures

// The safety-code sheet over a store that has a code for "p" only.
TestCase {
    id: testCase
    name: "SafetyCodeSheet"
    when: windowShown
    visible: true
    width: 600
    height: 900

    QtObject {
        id: fakeStore
        property var asked: []
        function safetyCodeOf(peer) {
            asked.push(peer);
            return peer === "p" ? Fixtures.code() : undefined;
        }
    }

    SignalSpy {
        id: doneSpy
        signalName: "done"
    }

    Component {
        id: sheetComponent
        E2EESafetyCodeSheet {
            store: fakeStore
            chatTitle: "Ann"
        }
    }
    Component {
        id: contentComponent
        E2EESafetyCodeContent {
            width: 420
            title: "Ann"
        }
    }

    function child(item, name) {
        if (!item)
            return null;
        if (item.objectName === name)
            return item;
        const kids = [];
        if (item.children)
            for (let i = 0; i < item.children.length; ++i)
                kids.push(item.children[i]);
        if (item.contentItem && item.contentItem !== item)
            kids.push(item.contentItem);
        for (const kid of kids) {
            const found = child(kid, name);
            if (found)
                return found;
        }
        return null;
    }

    // A picture of `item` in Fixtures.shotsFolder() (none without one).
    function shoot(item, name) {
        const folder = Fixtures.shotsFolder();
        if (folder === "")
            return;
        waitForRendering(item);
        grabImage(item).save(folder + "/" + name + ".png");
    }

    function test_aCodeShowsTheBoardThenTwelveGroups() {
        const content = createTemporaryObject(contentComponent, testCase, {
                "code": Fixtures.code()
            });
        waitForRendering(content);
        const board = child(content, "safety.board");
        verify(board.visible);
        compare(board.height, board.width);
        compare(board.squares.length, 64);
        verify(!child(content, "safety.progress").visible);
        const readAloud = child(content, "safety.readAloud");
        verify(readAloud.visible && readAloud.y > board.y);
        const groups = [];
        for (let i = 0; i < 12; ++i)
            groups.push(child(content, "safety.group." + i));
        compare(groups[0].text, "01234");
        compare(groups[1].text, "56789");
        compare(groups[2].text, "01234");  // equal groups, separate cells
        compare(groups[11].text, "56789");
        compare(groups[1].Accessible.name, "56789");
        // Four rows of three, left to right.
        compare(groups[0].y, groups[2].y);
        verify(groups[0].x < groups[1].x && groups[1].x < groups[2].x);
        verify(groups[3].y > groups[0].y);
        compare(groups[9].x, groups[0].x);
        verify(groups[9].y > groups[6].y && groups[6].y > groups[3].y);
        verify(groups[0].mapToItem(content, 0, 0).y > readAloud.mapToItem(content, 0, 0).y);
        compare(child(content, "safety.explanation").text, "Compare this picture with the one Ann sees: if they are the same, nobody stands between you.");
        shoot(content, "safety-code");
        content.title = "";
        compare(child(content, "safety.explanation").text, "Compare this picture with the one  sees: if they are the same, nobody stands between you.");
    }

    function test_withoutACodeASpinnerAndDone() {
        const content = createTemporaryObject(contentComponent, testCase);
        waitForRendering(content);
        verify(child(content, "safety.progress").visible);
        verify(!child(content, "safety.board").visible);
        verify(!child(content, "safety.digits").visible);
        verify(child(content, "safety.heading").visible);
        doneSpy.clear();
        doneSpy.target = content;
        mouseClick(child(content, "safety.done"));
        compare(doneSpy.count, 1);
    }

    function test_theSheetLoadsThePeersCodeWhenItOpens() {
        fakeStore.asked = [];
        const sheet = createTemporaryObject(sheetComponent, testCase, {
                "peer": "p"
            });
        compare(fakeStore.asked.length, 0);
        sheet.open();
        tryCompare(sheet, "opened", true);
        compare(fakeStore.asked, ["p"]);
        verify(sheet.code !== undefined);
        compare(sheet.code.digits.length, 60);
        // Another peer without a code: back to the spinner.
        sheet.peer = "q";
        compare(sheet.code, undefined);
        waitForRendering(sheet.contentItem);
        verify(child(sheet.contentItem, "safety.progress").visible);
        mouseClick(child(sheet.contentItem, "safety.done"));
        tryCompare(sheet, "visible", false);
    }
}
