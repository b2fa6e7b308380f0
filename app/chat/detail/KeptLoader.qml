import QtQuick

// Makes its object the first time it is wanted and keeps it from then on: a
// sheet or alert of the chat screen costs nothing until it is first shown,
// and behaves the same on every later showing. `item` is null until then.
Loader {
    property bool wanted: false

    // The object, made now if it was not yet.
    function make() {
        active = true;
        return item;
    }

    active: false
    onWantedChanged: {
        if (wanted)
            active = true;
    }
    Component.onCompleted: {
        if (wanted)
            active = true;
    }
}
