import QtQuick
import QtQuick.Controls
import QtTest
import Kandro.Settings
import Kandro.Testing
import Kandro.Ui

// The report sheet over recording links: a reason before Send, one send at
// a time, the alert that keeps the form, the closing dialog's offers, the
// comment's limit, and the row that appears only with a moderation account.
Item {
    id: host
    width: 640
    height: 760

    Component {
        id: surfaceComponent
        FakeChatSurface {}
    }
    Component {
        id: sheetComponent
        ReportSheet {}
    }
    Component {
        id: rowComponent
        ReportRow {
            width: 400
        }
    }

    TestCase {
        name: "ReportSheet"
        when: windowShown

        function shoot(name) {
            if (Probe.shots !== "")
                grabImage(host).save(Probe.shots + "/" + name + ".png");
        }
        function openSheet(props) {
            const sheet = createTemporaryObject(sheetComponent, host, props);
            sheet.open();
            tryCompare(sheet, "opened", true);
            waitForRendering(sheet.contentItem);
            return sheet;
        }
        function pick(sheet, reason) {
            mouseClick(findChild(sheet.contentItem, "report.reason." + reason));
        }
        function button(sheet, name) {
            const b = findChild(sheet.footer, name);
            verify(b, name);
            return b;
        }

        function init() {
            Probe.resetReports(0, true);
        }

        function test_messageReportSendsAndOffersTheBlock() {
            Probe.resetReports(4, true);
            const sheet = openSheet({ target: "message", user: "bob", messageId: "m-1" });
            compare(sheet.model.notice, "The message and 3 before it go to Kandro's moderators with your report, encrypted. They can read them.");
            const send = button(sheet, "report.send");
            verify(!send.enabled);
            pick(sheet, "abuse");
            pick(sheet, "abuse");
            compare(sheet.model.reason, "abuse");
            verify(findChild(findChild(sheet.contentItem, "report.reason.abuse"), "report.reason.check").visible);
            verify(!findChild(findChild(sheet.contentItem, "report.reason.spam"), "report.reason.check").visible);
            verify(send.enabled);
            const comment = findChild(sheet.contentItem, "report.comment");
            // A screen reader names the field by what it asks for.
            compare(comment.Accessible.name, "Comment (optional)");
            comment.text = "rude";
            waitForRendering(sheet.contentItem);
            shoot("report-sheet");

            mouseClick(send);
            compare(Probe.reportCount(), 1);
            compare(Probe.lastReport(), "message|bob|m-1|abuse|rude");
            verify(!send.enabled);
            mouseClick(send);
            compare(Probe.reportCount(), 1);

            verify(Probe.answerReport(true));
            const sent = sheet.sentDialog;
            tryCompare(sent, "opened", true);
            const block = findChild(sent.contentItem, "report.block");
            verify(block.visible);
            compare(block.text, "Block bob");
            verify(!findChild(sent.contentItem, "report.leave").visible);
            verify(findChild(sent.contentItem, "report.done").visible);
            waitForRendering(sent.contentItem);
            shoot("report-sent");
            const closed = signalSpy.createObject(host, { target: sheet, signalName: "dismissed" });
            mouseClick(block);
            compare(Probe.blockRequests(), ["bob"]);
            tryCompare(sheet, "visible", false);
            compare(closed.count, 1);
        }

        function test_failedSendKeepsTheForm() {
            const sheet = openSheet({ target: "user", user: "bob" });
            compare(sheet.model.notice, "Your report goes to Kandro's moderators, encrypted. They can read it.");
            pick(sheet, "spam");
            findChild(sheet.contentItem, "report.comment").text = "again and again";
            mouseClick(button(sheet, "report.send"));
            verify(Probe.answerReport(false));
            const alert = sheet.failedAlert;
            tryCompare(alert, "opened", true);
            waitForRendering(alert.contentItem);
            shoot("report-failed");
            mouseClick(findChild(alert.footer, "report.failed.ok"));
            tryCompare(alert, "visible", false);
            verify(!sheet.model.failed);
            verify(sheet.opened);
            compare(sheet.model.reason, "spam");
            compare(findChild(sheet.contentItem, "report.comment").text, "again and again");
            verify(button(sheet, "report.send").enabled);
        }

        function test_commentLimit_data() {
            const family = "\u{1F468}\u200D\u{1F469}\u200D\u{1F467}\u200D\u{1F466}";
            return [
                { tag: "500 stay", typed: "a".repeat(500), kept: "a".repeat(500) },
                { tag: "501 lose one", typed: "a".repeat(501), kept: "a".repeat(500) },
                { tag: "joined emoji is one", typed: "a".repeat(499) + family, kept: "a".repeat(499) + family },
                { tag: "emoji as the 501st", typed: "a".repeat(500) + family, kept: "a".repeat(500) }
            ];
        }
        function test_commentLimit(data) {
            const sheet = openSheet({ target: "message", user: "bob", messageId: "m-1" });
            const field = findChild(sheet.contentItem, "report.comment");
            field.text = data.typed;
            compare(field.text, data.kept);
            compare(sheet.model.comment, data.kept);
        }

        function test_closingOffers_data() {
            return [
                { tag: "a leave action", leave: true, blockList: true, blocked: false, block: false },
                { tag: "already blocked", leave: false, blockList: true, blocked: true, block: false },
                { tag: "no block lists", leave: false, blockList: false, blocked: false, block: false }
            ];
        }
        function test_closingOffers(data) {
            Probe.resetReports(0, data.blockList);
            if (data.blocked)
                Probe.markBlocked("bob");
            let left = 0;
            const props = { target: "room", room: "g-1", user: "bob" };
            if (data.leave)
                props.leaveAction = () => ++left;
            const sheet = openSheet(props);
            pick(sheet, "other");
            mouseClick(button(sheet, "report.send"));
            verify(Probe.answerReport(true));
            const sent = sheet.sentDialog;
            tryCompare(sent, "opened", true);
            compare(findChild(sent.contentItem, "report.block").visible, data.block);
            const leave = findChild(sent.contentItem, "report.leave");
            compare(leave.visible, data.leave);
            mouseClick(data.leave ? leave : findChild(sent.contentItem, "report.done"));
            tryCompare(sheet, "visible", false);
            compare(left, data.leave ? 1 : 0);
            compare(Probe.blockRequests(), []);
        }

        function test_rowOnlyWithAModerationAccount() {
            const plain = createTemporaryObject(surfaceComponent, host);
            const hidden = createTemporaryObject(rowComponent, host, { vm: plain, user: "bob" });
            verify(!hidden.visible);

            const vm = createTemporaryObject(surfaceComponent, host, { moderator: "kandro-moderation" });
            const row = createTemporaryObject(rowComponent, host, { vm: vm, user: "bob" });
            verify(row.visible);
            mouseClick(row);
            tryVerify(() => row.sheet !== null && row.sheet.opened);
            compare(row.sheet.user, "bob");
            compare(row.sheet.target, "user");
            mouseClick(findChild(row.sheet.footer, "report.cancel"));
            tryVerify(() => row.sheet === null);
            compare(Probe.reportCount(), 0);
        }
    }

    Component {
        id: signalSpy
        SignalSpy {}
    }
}
