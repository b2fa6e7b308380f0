import QtQuick
import QtQuick.Controls
import QtTest
import Kandro.Encryption
import EncryptionFixtures

// The verification tiles, sheet and prompts over a store of their own whose
// SDK calls take every run (Fixtures.newStore()).
TestCase {
    id: testCase
    name: "VerifyScreens"
    when: windowShown
    visible: true
    width: 600
    height: 800

    property QtObject store

    Component {
        id: tilesComponent
        E2EEVerifyTiles {
            width: 380
        }
    }
    Component {
        id: sheetComponent
        E2EEVerifySheet {
            width: 420
            height: 700
            peer: "p"
            title: "Ann"
        }
    }
    Component {
        id: promptsComponent
        E2EEVerifyPrompts {
            anchors.fill: parent
            peer: "p"
            title: "Ann"
            active: true
        }
    }

    function event(id, kind, pieces) {
        const e = {
            "peer": "p",
            "id": id,
            "event": kind
        };
        if (pieces !== undefined)
            e.pieces = pieces;
        return JSON.stringify(e);
    }

    // Six pieces: a yellow rook twice, a piece with colour 9 and one with
    // kind -1.
    function sixPieces() {
        return [{
                "k": 0,
                "c": 0
            }, {
                "k": 2,
                "c": 2
            }, {
                "k": 2,
                "c": 2
            }, {
                "k": 5,
                "c": 9
            }, {
                "k": -1,
                "c": 4
            }, {
                "k": 4,
                "c": 5
            }];
    }

    // A prompt is null until its step comes.
    function shown(prompt) {
        return prompt !== null && prompt.visible;
    }
    function isOpen(prompt) {
        return prompt !== null && prompt.opened;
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

    function init() {
        store = Fixtures.newStore();
    }

    function test_tilesFollowTheListInRowsOfThree() {
        Fixtures.feedNew(event("r1", "pieces", sixPieces()));
        const tiles = createTemporaryObject(tilesComponent, testCase, {
                "pieces": store.piecesOf("p")
            });
        waitForRendering(tiles);
        const tile = [];
        for (let i = 0; i < 6; ++i) {
            tile.push(child(tiles, "verify.tile." + i));
            verify(tile[i] !== null, "tile " + i);
        }
        compare(tile[0].y, tile[1].y);
        compare(tile[1].y, tile[2].y);
        verify(tile[0].x < tile[1].x && tile[1].x < tile[2].x);
        verify(tile[3].y > tile[0].y);
        compare(tile[3].x, tile[0].x);
        compare(tile[5].y, tile[3].y);

        // Equal pieces are two tiles.
        compare(child(tile[1], "verify.tile.caption").text, "yellow rook");
        compare(child(tile[2], "verify.tile.caption").text, "yellow rook");
        // Yellow draws near-black, every other colour white.
        const near = Qt.rgba(28 / 255, 28 / 255, 30 / 255, 1);
        verify(Qt.colorEqual(child(tile[1], "verify.tile.picture").color, near));
        verify(Qt.colorEqual(child(tile[0], "verify.tile.picture").color, "white"));
        verify(Qt.colorEqual(child(tile[3], "verify.tile.picture").color, "white"));
        // Out of range: colour 9 is grey, kind -1 the king.
        compare(child(tile[3], "verify.tile.caption").text, "grey pawn");
        verify(Qt.colorEqual(child(tile[3], "verify.tile.square").color, store.piecesOf("p")[3].color));
        verify(child(tile[4], "verify.tile.picture").source.endsWith("chess_king.svg"));
        verify(child(tile[0], "verify.tile.square").height > 0);
        compare(child(tile[0], "verify.tile.square").height, child(tile[0], "verify.tile.square").width);
    }

    function test_theSheetFollowsTheStepOfTheRun() {
        const sheet = createTemporaryObject(sheetComponent, testCase, {
                "store": store
            });
        // No run: the waiting layout with Cancel.
        compare(child(sheet, "verify.heading").text, "Verifying Encryption");
        verify(child(sheet, "verify.cancel").visible);
        verify(!child(sheet, "verify.match").visible);
        compare(child(sheet, "verify.waiting").text, "Waiting for Ann to open this chat and answer. The request lasts two minutes.");
        shoot(sheet, "verify-waiting");
        mouseClick(child(sheet, "verify.cancel"));  // nothing to cancel: no call

        Fixtures.feedNew(event("r1", "pieces", sixPieces()));
        waitForRendering(sheet);
        compare(child(sheet, "verify.heading").text, "Compare the Pieces");
        compare(child(sheet, "verify.explanation").text, "Ask Ann by voice or in person: they must see the same pieces of the same colours, in the same order.");
        verify(child(sheet, "verify.tiles").visible);
        verify(child(sheet, "verify.match").visible);
        verify(child(sheet, "verify.mismatch").visible);
        verify(!child(sheet, "verify.cancel").visible);
        verify(!child(sheet, "verify.progress").visible);
        shoot(sheet, "verify-pieces");

        mouseClick(child(sheet, "verify.match"));
        compare(store.stepOf("p"), "confirmed");
        waitForRendering(sheet);
        // Confirmed: the tiles stay over the spinner, no button.
        compare(child(sheet, "verify.heading").text, "Verifying Encryption");
        verify(child(sheet, "verify.tiles").visible);
        verify(child(sheet, "verify.progress").visible);
        verify(child(sheet, "verify.progress").y > child(sheet, "verify.tiles").y);
        for (const name of ["verify.match", "verify.mismatch", "verify.cancel"])
            verify(!child(sheet, name).visible, name);
        tryVerify(() => Fixtures.made().join() === "confirm p r1 yes");
        shoot(sheet, "verify-confirmed");

        // An empty title leaves its place empty.
        sheet.title = "";
        compare(child(sheet, "verify.waiting").text, "Waiting for  to open this chat and answer. The request lasts two minutes.");
    }

    function test_noPromptForGroupsOrWithoutARun() {
        const prompts = createTemporaryObject(promptsComponent, testCase, {
                "store": store,
                "active": false
            });
        Fixtures.feedNew(event("r1", "incoming"));
        // Nothing is built for a chat without a run to show.
        compare(prompts.requestAlert, null);
        compare(prompts.step, "");
        Fixtures.feedNew(event("r1", "cancelled"));
        prompts.active = true;
        compare(prompts.step, "");
        for (const d of [prompts.requestAlert, prompts.sheet, prompts.verifiedAlert, prompts.mismatchAlert, prompts.cancelledAlert])
            compare(d, null);
        // Shown for a one-to-one chat: the verified mark is asked for.
        tryVerify(() => Fixtures.made().indexOf("verified? p") >= 0);
    }

    function test_aRequestAcceptedShowsTheSheet() {
        const prompts = createTemporaryObject(promptsComponent, testCase, {
                "store": store
            });
        Fixtures.feedNew(event("r1", "incoming"));
        tryVerify(() => isOpen(prompts.requestAlert));
        compare(prompts.requestAlert.title, "Verify Encryption?");
        mouseClick(child(prompts.requestAlert.footer, "verify.accept"));
        compare(store.stepOf("p"), "waiting");
        tryVerify(() => isOpen(prompts.sheet));
        verify(!shown(prompts.requestAlert));
        tryVerify(() => Fixtures.made().indexOf("accept p r1") >= 0);

        // Closed by the system (Escape) while waiting: the run ends, nothing
        // follows.
        keyClick(Qt.Key_Escape);
        tryCompare(prompts, "sheet", null);
        compare(store.stepOf("p"), "");
        for (const d of [prompts.verifiedAlert, prompts.mismatchAlert, prompts.cancelledAlert])
            verify(!shown(d));
        tryVerify(() => Fixtures.made().indexOf("confirm p r1 no") >= 0);
    }

    function test_notNowEndsTheRunWithoutAnAlert() {
        const prompts = createTemporaryObject(promptsComponent, testCase, {
                "store": store
            });
        Fixtures.feedNew(event("r1", "incoming"));
        tryVerify(() => isOpen(prompts.requestAlert));
        mouseClick(child(prompts.requestAlert.footer, "verify.notNow"));
        compare(store.stepOf("p"), "");
        tryCompare(prompts, "requestAlert", null);
        verify(!shown(prompts.cancelledAlert));
    }

    function test_aMismatchOffersVerifyAgain() {
        const prompts = createTemporaryObject(promptsComponent, testCase, {
                "store": store
            });
        Fixtures.feedNew(event("r1", "pieces", sixPieces()));
        tryVerify(() => isOpen(prompts.sheet));
        store.confirm("p", false);
        tryVerify(() => isOpen(prompts.mismatchAlert));
        verify(!shown(prompts.sheet));
        compare(prompts.mismatchAlert.title, "The Pieces Did Not Match");

        // "Verify Again": a new run waits and the sheet shows; the alert's
        // own close does not remove it.
        mouseClick(child(prompts.mismatchAlert.footer, "verify.again"));
        compare(store.stepOf("p"), "waiting");
        tryCompare(prompts, "mismatchAlert", null);
        tryVerify(() => isOpen(prompts.sheet));
        compare(store.stepOf("p"), "waiting");
        tryVerify(() => Fixtures.made().indexOf("start p") >= 0);
    }

    function test_theClosingAlertsRemoveTheRun() {
        const prompts = createTemporaryObject(promptsComponent, testCase, {
                "store": store
            });
        Fixtures.feedNew(event("r1", "verified"));
        tryVerify(() => isOpen(prompts.verifiedAlert));
        compare(prompts.verifiedAlert.message, "You and Ann saw the same pieces: nobody stands between you. The mark goes away if their keys are replaced.");
        verify(store.isVerified("p"));
        mouseClick(child(prompts.verifiedAlert.footer, "verify.done"));
        compare(store.stepOf("p"), "");
        tryCompare(prompts, "verifiedAlert", null);

        // A declined check; closing the alert by Escape removes it too.
        store.start("p");
        tryVerify(() => isOpen(prompts.sheet));
        // The run takes the SDK's id once the start is answered.
        tryVerify(() => {
                Fixtures.feedNew(event("run-p", "cancelled"));
                return store.stepOf("p") === "cancelled";
            });
        tryVerify(() => isOpen(prompts.cancelledAlert));
        compare(prompts.cancelledAlert.message, "The check was declined or timed out.");
        keyClick(Qt.Key_Escape);
        tryCompare(prompts, "cancelledAlert", null);
        compare(store.stepOf("p"), "");
    }
}
