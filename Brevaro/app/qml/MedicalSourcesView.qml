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
    model: StaticPages.sourceEntries
    section.property: "section"
    section.delegate: Label {
        id: header
        required property string section
        width: list.width
        leftPadding: 32
        topPadding: 24
        bottomPadding: 6
        text: header.section
        textFormat: Text.PlainText
        color: AppColors.secondaryText
        font.pixelSize: Typography.footnote
    }
    delegate: ItemDelegate {
        id: entry
        required property string body
        required property string url
        required property string glyph
        required property bool isLink
        required property bool secondary
        required property bool footnote
        x: 16
        width: list.width - 32
        enabled: entry.isLink
        focusPolicy: entry.isLink ? Qt.StrongFocus : Qt.NoFocus
        Accessible.name: entry.body
        background: Rectangle {
            color: entry.down || entry.visualFocus ? AppColors.gridLine : "white"
            border.color: AppColors.cardOutline
        }
        contentItem: Row {
            spacing: 8
            SymbolIcon {
                visible: entry.glyph !== ""
                glyph: entry.glyph
                color: entry.isLink ? AppColors.accentGreen : AppColors.primaryText
            }
            Label {
                width: entry.availableWidth - 30
                text: entry.body
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                color: entry.isLink ? AppColors.accentGreen : entry.secondary ? AppColors.secondaryText : AppColors.primaryText
                font.pixelSize: entry.footnote ? Typography.footnote : Typography.body
            }
        }
        onClicked: StaticPages.openExternal(entry.url)
    }
}
