import QtQuick

// The mark a sheet's backdrop (SheetBackdrop) leaves: while the sheet shows (`shown`), the screen's
// host hides its bars (its navigation bar and the screen's own header), so that the sheet, filling the
// screen, covers it whole and its bar is the only one. The mark moves to the host; a screen drawn
// without a host has no bars to hide.
Item {
    id: mark

    property bool shown

    visible: mark.shown
    Component.onCompleted: {
        for (let above = mark.parent; above !== null; above = above.parent) {
            const children = above.children
            for (let i = 0; i < children.length; ++i) {
                if (children[i].objectName === "sheetMarks") {
                    mark.parent = children[i]
                    return
                }
            }
        }
    }
}
