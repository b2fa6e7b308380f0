import QtQuick
import QtQuick.Controls
import QtTest
import Kandro.Registration
import Kandro.Ui

Item {
    id: host
    width: 400
    height: 200

    Component {
        id: searchComponent
        Item {
            property string query: ""
            property alias bar: bar
            width: 360
            height: 100
            SearchField {
                id: bar
                width: parent.width
                prompt: "Search"
                text: parent.query
                onEdited: t => parent.query = t
            }
        }
    }

    TestCase {
        name: "SearchField"
        when: windowShown

        function test_clearButtonFollowsTextAndFocus() {
            const h = createTemporaryObject(searchComponent, host);
            const bar = h.bar;
            const clear = findChild(bar, "search.clear");
            const field = findChild(bar, "search.field");
            compare(findChild(bar, "search.bar").height, 36);
            verify(!clear.visible);
            verify(!bar.focused);

            // A tap on the icon end of the bar focuses the field.
            mouseClick(findChild(bar, "search.bar"), 12, 18);
            verify(bar.focused);
            verify(clear.visible);

            keyClick("a");
            keyClick("b");
            compare(h.query, "ab");

            // With text: empties it and keeps the caret.
            mouseClick(clear);
            compare(h.query, "");
            compare(field.text, "");
            verify(bar.focused);
            verify(clear.visible);

            // Empty: gives the focus up and goes away.
            mouseClick(clear);
            verify(!bar.focused);
            verify(!clear.visible);
        }

        function test_fillIsDarkerInTheDarkScheme() {
            const h = createTemporaryObject(searchComponent, host);
            const fill = findChild(h.bar, "search.bar");
            const before = AppPalette.theme;
            AppPalette.theme = "light";
            fuzzyCompare(fill.color.a, 0.12, 0.01);
            AppPalette.theme = "dark";
            fuzzyCompare(fill.color.a, 0.24, 0.01);
            // Only the opacity changes.
            fuzzyCompare(fill.color.r, 118 / 255, 0.01);
            fuzzyCompare(fill.color.b, 128 / 255, 0.01);
            AppPalette.theme = before;
        }
    }
}
