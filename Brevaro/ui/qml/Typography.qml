pragma Singleton
import QtQuick

// Text sizes of the shared components, in pixels at 100 % scale.
QtObject {
    readonly property int headline: 17
    readonly property int body: 16
    readonly property int subheadline: 15
    readonly property int footnote: 13
    readonly property int caption: 12
    readonly property int caption2: 11
    readonly property int symbol: 18
}
