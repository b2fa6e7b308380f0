import QtQuick
import QtQuick.Controls

// A stack of pages that slide in from the side and out to it. The slides move
// a page's x frame by frame, so that where a page is said to be (to a screen
// reader, to a pointer aimed at one of its controls) is where it is drawn:
// the style's own slides use animators, which under the software renderer
// put the page at its end place at once while it still slides and the stack
// takes no input.
StackView {
    id: stack

    component Slide: NumberAnimation {
        property: "x"
        duration: 400
        easing.type: Easing.OutCubic
    }

    readonly property real side: mirrored ? -width : width

    pushEnter: Transition {
        Slide {
            from: stack.side
            to: 0
        }
    }
    pushExit: Transition {
        Slide {
            from: 0
            to: -stack.side
        }
    }
    popEnter: Transition {
        Slide {
            from: -stack.side
            to: 0
        }
    }
    popExit: Transition {
        Slide {
            from: 0
            to: stack.side
        }
    }
    replaceEnter: Transition {
        Slide {
            from: stack.side
            to: 0
        }
    }
    replaceExit: Transition {
        Slide {
            from: 0
            to: -stack.side
        }
    }
}
