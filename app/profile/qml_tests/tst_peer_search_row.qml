import QtQuick
import QtQuick.Controls
import QtTest
import Kandro.Profile
import Kandro.Testing
import Kandro.Ui

Item {
    id: root
    width: 420
    height: 200

    Component {
        id: rowComponent
        PeerSearchRow {
            width: root.width
            store: Probe.store
        }
    }

    TestCase {
        name: "PeerSearchRow"
        when: windowShown

        function shot(item, name) {
            if (Probe.shots !== "")
                grabImage(item).save(Probe.shots + "/" + name + ".png");
        }

        // What the row shows for the profiles a search may meet.
        function test_lines_data() {
            return [
                { tag: "unknown", id: "zoe", profile: null, trailing: "",
                  title: "zoe", subtitle: "", initials: "Z", color: "", emoji: null },
                { tag: "names", id: "amy",
                  profile: { username: "amy", rev: 1, fields: {
                      given_name: { value: "Amy", "public": true, visibility: "everyone" },
                      family_name: { value: "Beck", "public": true, visibility: "everyone" } },
                      avatar: { kind: "color", color: "#FF453A", "public": true, visibility: "everyone" } },
                  trailing: "Add", title: "Amy Beck", subtitle: "amy", initials: "AB",
                  color: "#FF453A", emoji: null },
                { tag: "no names", id: "cal",
                  profile: { username: "cal", rev: 1, avatar: { kind: "emoji", color: "#30D158", emoji: "🦊", "public": true,
                      visibility: "everyone" } },
                  trailing: "", title: "cal", subtitle: "", initials: "C", color: "#30D158",
                  emoji: "🦊" }
            ];
        }

        function test_lines(data) {
            if (data.profile)
                verify(Probe.setPeerProfile(JSON.stringify(data.profile)));
            const row = createTemporaryObject(rowComponent, root,
                                              { username: data.id, trailing: data.trailing });
            const title = findChild(row, "peerSearchRow.title");
            const name = findChild(row, "peerSearchRow.username");
            const trailing = findChild(row, "peerSearchRow.trailing");
            const avatar = findChild(row, "peerSearchRow.avatar");
            compare(title.text, data.title);
            compare(name.visible, data.subtitle !== "");
            compare(name.text, data.subtitle);
            compare(trailing.visible, data.trailing !== "");
            if (data.trailing !== "") {
                compare(trailing.text, data.trailing);
                verify(Qt.colorEqual(trailing.color, AppPalette.blue));
            }
            compare(avatar.size, 36);
            compare(avatar.avatarColor, data.color);
            compare(avatar.initials, data.initials);
            compare(avatar.hasEmoji, data.emoji !== null);
            if (data.emoji !== null)
                compare(findChild(avatar, "profile.avatar.text").text, data.emoji);
            shot(row, "peer-search-row-" + data.tag.replace(" ", "-"));
        }
    }
}
