import QtQuick
import QtTest
import Kandro.Encryption
import EncryptionFixtures

TestCase {
    id: testCase
    name: "EncryptionModule"

    SignalSpy {
        id: runsSpy
        target: E2EEVerifyStore
        signalName: "runsChanged"
    }

    function event(peer, id, kind, pieces) {
        const e = {
            "peer": peer,
            "id": id,
            "event": kind
        };
        if (pieces !== undefined)
            e.pieces = pieces;
        return JSON.stringify(e);
    }

    function cleanup() {
        for (const peer of ["p", "q"])
            E2EEVerifyStore.removeRun(peer);
        runsSpy.clear();
    }

    function test_theSingletonIsTheSharedStore() {
        verify(Fixtures.isShared(E2EEVerifyStore));
    }

    function test_withoutAClientARunEndsAtOnce() {
        compare(E2EEVerifyStore.stepOf("p"), "");
        E2EEVerifyStore.start("p");
        compare(E2EEVerifyStore.stepOf("p"), "cancelled");
        compare(runsSpy.count, 1);
        compare(E2EEVerifyStore.piecesOf("p").length, 0);
        E2EEVerifyStore.cancel("p");
        compare(E2EEVerifyStore.stepOf("p"), "");
        verify(!E2EEVerifyStore.isVerified("p"));
        compare(E2EEVerifyStore.safetyCodeOf("p"), undefined);
    }

    function test_thePiecesOfARun() {
        const sent = [];
        for (let i = 0; i < 5; ++i)
            sent.push({
                    "k": i,
                    "c": i
                });
        sent.push({
                "k": 9,
                "c": -1
            });
        Fixtures.feed(event("q", "r1", "pieces", sent));
        compare(E2EEVerifyStore.stepOf("q"), "pieces");
        const pieces = E2EEVerifyStore.piecesOf("q");
        compare(pieces.length, 6);
        compare(pieces[2].k, 2);
        compare(pieces[2].c, 2);
        compare(pieces[2].spokenName, "yellow rook");
        verify(Qt.colorEqual(pieces[0].color, "#e5484d"));
        // Shown clamped, kept as sent.
        compare(pieces[5].spokenName, "red pawn");
        compare(pieces[5].k, 9);
        E2EEVerifyStore.confirm("q", false);
        compare(E2EEVerifyStore.stepOf("q"), "failed");
        compare(E2EEVerifyStore.piecesOf("q").length, 0);
        Fixtures.feed(event("q", "r2", "verified"));
        compare(E2EEVerifyStore.stepOf("q"), "verified");
        verify(E2EEVerifyStore.isVerified("q"));
    }

    function test_aSafetyCodeValue() {
        const code = Fixtures.code();
        verify(code !== undefined);
        compare(code.digits.length, 60);
        compare(code.digitGroups.length, 12);
        compare(code.digitGroups[0], "01234");
        compare(code.digitGroups[11], "56789");
        compare(code.squares.length, 64);
        compare(code.squares[0].piece, 0);
        compare(code.squares[0].white, false);
        compare(code.squares[63].piece, 5);
        compare(code.squares[63].white, true);
        verify(code.squares[1] == null);
    }
}
