pragma ComponentBehavior: Bound
import QtQuick

// Whether at least `threshold` of `target`'s area shows in the nearest
// flickable (a list) that scrolls it; outside one, whether it is visible.
// Followed as the list scrolls and the target moves or resizes.
Item {
    id: watch

    property Item target: parent
    property real threshold: 0.01
    // Kept by `update()`; read it, do not write it.
    property bool onScreen: false
    property Item scroller: null

    // After each look at the target, whether or not the answer changed.
    signal checked

    function update() {
        look();
        checked();
    }
    function look() {
        if (!target) {
            onScreen = false;
            return;
        }
        if (!scroller) {
            onScreen = target.visible;
            return;
        }
        if (!target.visible || target.width <= 0 || target.height <= 0) {
            onScreen = false;
            return;
        }
        const p = target.mapToItem(scroller, 0, 0);
        const shownWidth = Math.max(0, Math.min(p.x + target.width, scroller.width) - Math.max(p.x, 0));
        const shownHeight = Math.max(0, Math.min(p.y + target.height, scroller.height) - Math.max(p.y, 0));
        onScreen = shownWidth * shownHeight >= threshold * target.width * target.height;
    }

    visible: false
    Component.onCompleted: {
        for (let item = target ? target.parent : null; item; item = item.parent) {
            if (item instanceof Flickable) {
                scroller = item;
                break;
            }
        }
        update();
    }
    Connections {
        target: watch.target
        function onVisibleChanged() {
            watch.update();
        }
        function onYChanged() {
            watch.update();
        }
        function onWidthChanged() {
            watch.update();
        }
        function onHeightChanged() {
            watch.update();
        }
    }
    Connections {
        target: watch.scroller
        function onContentYChanged() {
            watch.update();
        }
        function onContentXChanged() {
            watch.update();
        }
        function onWidthChanged() {
            watch.update();
        }
        function onHeightChanged() {
            watch.update();
        }
    }
}
