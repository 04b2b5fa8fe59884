pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import Brevaro.Ui
import Brevaro.App

// "Quellen & Methodik": what the figures are and are not, with links to the literature.
ListView {
    id: list

    implicitWidth: 390
    implicitHeight: 844
    clip: true
    keyNavigationEnabled: true
    ScrollBar.vertical: ScrollBar {}
    model: StaticPages.sourceSections
    delegate: Column {
        id: section
        required property var modelData
        width: list.width
        bottomPadding: 12

        Label {
            leftPadding: 32
            topPadding: 12
            bottomPadding: 6
            text: section.modelData.header
            textFormat: Text.PlainText
            color: AppColors.secondaryText
            font.pixelSize: Typography.footnote
        }
        Repeater {
            model: section.modelData.entries
            delegate: ItemDelegate {
                id: entry
                required property var modelData
                readonly property bool isLink: entry.modelData.kind === "link"
                x: 16
                width: list.width - 32
                enabled: entry.isLink
                focusPolicy: entry.isLink ? Qt.StrongFocus : Qt.NoFocus
                Accessible.name: entry.modelData.text
                background: Rectangle {
                    color: entry.down || entry.visualFocus ? AppColors.gridLine : "white"
                    border.color: AppColors.cardOutline
                }
                contentItem: Row {
                    spacing: 8
                    SymbolIcon {
                        visible: entry.isLink || entry.modelData.kind === "label"
                        glyph: entry.isLink ? StaticPages.linkGlyph : StaticPages.noteGlyph
                        color: entry.isLink ? AppColors.accentGreen : AppColors.primaryText
                    }
                    Label {
                        width: entry.availableWidth - 30
                        text: entry.modelData.text
                        textFormat: Text.PlainText
                        wrapMode: Text.Wrap
                        color: entry.isLink ? AppColors.accentGreen
                             : (entry.modelData.kind === "secondary" || entry.modelData.kind === "footnote")
                               ? AppColors.secondaryText : AppColors.primaryText
                        font.pixelSize: entry.modelData.kind === "footnote" ? Typography.footnote : Typography.body
                    }
                }
                onClicked: StaticPages.openExternal(entry.modelData.url)
            }
        }
    }
}
