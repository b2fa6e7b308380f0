pragma ComponentBehavior: Bound
pragma Singleton
import QtQuick

// The system colours of the call screens, the same in light and dark mode:
// the screens are drawn on black.
QtObject {
    readonly property color red: "#ff3b30"
    readonly property color green: "#34c759"
    readonly property color blue: "#0a84ff"
    readonly property color orange: "#ff9500"
    readonly property color yellow: "#ffcc00"
    readonly property color gray: "#8e8e93"

    // A colour named by the call history ("red", "blue", "green").
    function named(name) {
        return name === "red" ? red : name === "green" ? green : blue;
    }
}
