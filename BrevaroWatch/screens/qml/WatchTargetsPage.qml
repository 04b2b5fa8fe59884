pragma ComponentBehavior: Bound
import QtQuick
import Brevaro.Watch
import QtQuick.Controls
import QtQuick.Layouts
import Brevaro.Ui

// Page 2: the daily nutrition targets and VO₂max.
Page {
    id: root

    required property WatchRootViewModel model

    implicitWidth: 208
    implicitHeight: 248
    title: "Tagesziele"
    header: Label {
        text: root.title
        font.pixelSize: 16
        font.bold: true
        padding: 6
    }

    ListView {
        anchors.fill: parent
        clip: true
        model: root.model.targets
        delegate: RowLayout {
            id: target
            required property string glyph
            required property string label
            required property string value
            width: ListView.view.width
            spacing: 8
            // One width for every symbol, so that the texts beside them start at one x.
            SymbolIcon {
                Layout.leftMargin: 6
                Layout.preferredWidth: 22
                horizontalAlignment: Text.AlignHCenter
                glyph: target.glyph
                color: "#34c759"
            }
            ColumnLayout {
                Layout.fillWidth: true
                spacing: 0
                Label {
                    Layout.fillWidth: true
                    text: target.label
                    font.pixelSize: 12
                    wrapMode: Text.Wrap
                    textFormat: Text.PlainText
                }
                Label {
                    Layout.fillWidth: true
                    text: target.value
                    font.pixelSize: 11
                    color: "#8e8e93"
                    bottomPadding: 6
                    wrapMode: Text.Wrap
                    textFormat: Text.PlainText
                }
            }
        }
    }
}
