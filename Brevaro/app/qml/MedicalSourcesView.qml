pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import Brevaro.Ui
import Brevaro.App

// "Quellen & Methodik": what the figures are and are not, with links to the literature.
Flickable {
    id: list

    implicitWidth: 390
    implicitHeight: 844
    contentHeight: content.implicitHeight
    clip: true
    ScrollBar.vertical: ScrollBar {}

    Column {
        id: content
        width: list.width
        bottomPadding: 16

        Repeater {
            model: StaticPages.sourceEntries
            delegate: Column {
                id: entry
                required property string section
                required property bool startsSection
                required property string body
                required property string url
                required property string glyph
                required property bool isLink
                required property bool secondary
                required property bool footnote
                width: list.width

                Label {
                    visible: entry.startsSection
                    leftPadding: 32
                    topPadding: 24
                    bottomPadding: 6
                    text: entry.section
                    textFormat: Text.PlainText
                    color: AppColors.secondaryText
                    font.pixelSize: Typography.footnote
                }
                ItemDelegate {
                    id: button
                    x: 16
                    width: list.width - 32
                    // A row without a link is text to read, not a disabled control: drawn as
                    // written, it only does nothing when tapped.
                    focusPolicy: entry.isLink ? Qt.StrongFocus : Qt.NoFocus
                    Accessible.name: entry.body
                    background: Rectangle {
                        color: entry.isLink && (button.down || button.visualFocus) ? AppColors.gridLine : AppColors.cardSurface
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
                            width: button.availableWidth - 30
                            text: entry.body
                            textFormat: Text.PlainText
                            wrapMode: Text.Wrap
                            color: entry.isLink ? AppColors.accentGreen : entry.secondary ? AppColors.secondaryText : AppColors.primaryText
                            font.pixelSize: entry.footnote ? Typography.footnote : Typography.body
                        }
                    }
                    onClicked: {
                        if (entry.isLink)
                            AppEnvironment.shell.more.openExternal(entry.url)
                    }
                }
            }
        }
    }
}
