import QtQuick

// A loader that makes a screen from a component with first property values,
// as `setSource()` does for a file: `load(component, values)` drops the
// screen shown and makes a new one, whose bindings read the values from
// `(parent as ScreenLoader).initial` while it is made. The values are kept
// until the next `load()`, so a screen's bindings to them never change.
Loader {
    property var initial: ({})

    function load(component, values) {
        sourceComponent = null;
        initial = values;
        sourceComponent = component;
    }
}
