import QtQuick
import QtQuick.Controls
import Brevaro.Ui
import Brevaro.Stories

// One earned reward; a certificate is fetched on request and then opened.
Column {
    id: root

    required property StoryAdventuresViewModel page
    required property string rewardId
    required property string title
    required property var image
    required property string detail
    required property bool certificate
    required property bool certificateLoaded
    required property string error

    spacing: 6

    Row {
        width: root.width
        spacing: 6
        SymbolIcon {
            glyph: Symbols.glyph("medal.fill")
            color: AppColors.warningOrange
        }
        Label {
            width: root.width - 30
            text: root.title
            font.pixelSize: Typography.body
            wrapMode: Text.WordWrap
            textFormat: Text.PlainText
        }
    }
    StoryImage {
        width: root.width
        maxHeight: 100
        image: root.image
    }
    CaptionText {
        width: root.width
        text: root.detail
    }
    Button {
        visible: root.certificate && !root.certificateLoaded
        text: "Urkunde laden"
        onClicked: root.page.loadCertificate(root.rewardId)
    }
    Button {
        visible: root.certificate && root.certificateLoaded
        text: "Urkunde teilen"
        onClicked: root.page.shareCertificate(root.rewardId)
    }
    Label {
        visible: root.error !== ""
        width: root.width
        text: root.error
        wrapMode: Text.WordWrap
        textFormat: Text.PlainText
    }
}
