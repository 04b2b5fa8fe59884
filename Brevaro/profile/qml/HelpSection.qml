pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import Brevaro.Ui
import Brevaro.Profile

// "Rechtliches & Hilfe": the sources page and the maker's web pages.
HealthCard {
    id: card
    required property HelpSectionModel section
    title: "Rechtliches & Hilfe"
    ScreenLink {
        symbol: "book.closed.fill"
        label: "Quellen & Methodik"
        onClicked: card.section.openSources()
    }
    Repeater {
        model: card.section.webLinks
        delegate: Label {
            required property string label
            required property string url
            text: label
            color: AppColors.accentGreen
            MouseArea {
                anchors.fill: parent
                onClicked: Qt.openUrlExternally(parent.url)
            }
        }
    }
}
