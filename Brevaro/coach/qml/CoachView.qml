pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import Brevaro.Ui
import Brevaro.Coach

// The coach tab: alerts, the question card, the trend, the latest analysis, the disclaimer and
// the link to the sources, in one scrolling column; the confirmation sheet above it.
Flickable {
    id: root

    required property CoachViewModel model

    implicitWidth: 390
    implicitHeight: column.implicitHeight + 32
    contentHeight: column.implicitHeight + 32
    clip: true
    ScrollBar.vertical: ScrollBar {}
    Component.onCompleted: root.model.setOnScreen(root.visible)
    onVisibleChanged: root.model.setOnScreen(root.visible)

    PullToRefresh {
        flickable: root
        refreshing: root.model.refreshing
        onRefreshRequested: root.model.refresh()
    }

    Rectangle {
        parent: root
        anchors.fill: parent
        z: -1
        color: AppColors.pageBackground
    }

    Column {
        id: column
        x: 16
        y: 16
        width: root.width - 32
        spacing: 16

        RiskBanner {
            width: column.width
            banner: root.model.riskBanner
        }

        HealthCard {
            width: column.width
            title: root.model.questionTitle

            Label {
                width: column.width - 32
                text: root.model.questionIntro
                wrapMode: Text.Wrap
                color: AppColors.secondaryText
                font.pixelSize: Typography.subheadline
            }
            Rectangle {
                width: column.width - 32
                height: Math.max(95, editor.implicitHeight + 16)
                radius: 12
                color: AppColors.pageBackground
                FormTextArea {
                    id: editor
                    objectName: "questionEditor"
                    x: 8
                    y: 8
                    width: parent.width - 16
                    height: parent.height - 16
                    wrapMode: TextEdit.Wrap
                    textFormat: TextEdit.PlainText
                    background: null
                    text: root.model.question
                    onTextChanged: root.model.question = text
                }
                Label {
                    x: 13
                    y: 17
                    width: parent.width - 26
                    visible: root.model.showsPlaceholder
                    text: root.model.questionPlaceholder
                    wrapMode: Text.Wrap
                    // The palette's placeholder ink: paler would be hard to read.
                    color: AppColors.secondaryText
                    font.pixelSize: Typography.body
                }
            }
            ProminentButton {
                objectName: "askButton"
                width: column.width - 32
                enabled: root.model.askEnabled
                symbol: "sparkles"
                text: root.model.askText
                font.pixelSize: Typography.body
                onClicked: root.model.askCoach()
            }
            Row {
                visible: root.model.jobActive
                width: column.width - 32
                spacing: 10
                BusyIndicator {
                    width: 24
                    height: 24
                    anchors.verticalCenter: parent.verticalCenter
                    running: root.model.jobActive
                }
                Label {
                    width: parent.width - 34
                    anchors.verticalCenter: parent.verticalCenter
                    text: root.model.jobHint
                    wrapMode: Text.Wrap
                    color: AppColors.secondaryText
                    font.pixelSize: Typography.caption
                }
            }
        }

        HealthCard {
            width: column.width
            title: root.model.trendTitle

            Row {
                spacing: 10
                Label {
                    anchors.verticalCenter: parent.verticalCenter
                    text: root.model.trendPickerLabel
                    color: AppColors.primaryText
                    font.pixelSize: Typography.subheadline
                }
                ComboBox {
                    // As wide as its longest choice, so that neither the box nor its list cuts one.
                    implicitContentWidthPolicy: ComboBox.WidestText
                    id: trendPicker
                    objectName: "trendPicker"
                    width: 240
                    model: root.model.trendOptions
                    textRole: "name"
                    valueRole: "key"
                    currentIndex: root.model.trendIndex
                    onActivated: (index) => root.model.selectTrendMetric(index)
                    // The catalogue's labels come from the server: plain text only.
                    delegate: ItemDelegate {
                        id: option
                        required property string name
                        width: trendPicker.width
                        contentItem: Label {
                            text: option.name
                            textFormat: Text.PlainText
                            elide: Text.ElideRight
                            font.pixelSize: Typography.subheadline
                        }
                    }
                }
            }
            Column {
                visible: root.model.showsTrendProgress
                width: column.width - 32
                height: 180
                spacing: 8
                topPadding: 60
                BusyIndicator {
                    anchors.horizontalCenter: parent.horizontalCenter
                    running: root.model.showsTrendProgress
                }
                Label {
                    anchors.horizontalCenter: parent.horizontalCenter
                    text: root.model.trendProgressText
                    color: AppColors.secondaryText
                    font.pixelSize: Typography.footnote
                }
            }
            ChartEmptyNotice {
                visible: root.model.showsTrendError
                width: column.width - 32
                height: 180
                symbol: Symbols.glyph("arrow.clockwise")
                title: root.model.trendErrorTitle
                description: root.model.trendError
            }
            Button {
                visible: root.model.showsTrendError
                text: root.model.retryText
                onClicked: root.model.retryTrend()
            }
            MetricLineChart {
                visible: root.model.showsTrendChart
                width: column.width - 32
                chart: root.model.trendChart
            }
        }

        Column {
            visible: !root.model.hasAnalysis
            width: column.width
            topPadding: 24
            bottomPadding: 24
            ChartEmptyNotice {
                width: column.width
                height: 120
                symbol: Symbols.glyph("sparkles")
                title: root.model.emptyTitle
                description: root.model.emptyDescription
            }
        }

        HealthCard {
            visible: root.model.hasAnalysis
            width: column.width
            title: root.model.summaryTitle

            Item {
                width: column.width - 32
                height: pill.implicitHeight
                StatusPill {
                    id: pill
                    code: root.model.riskLevel
                }
                Label {
                    anchors.right: parent.right
                    anchors.verticalCenter: parent.verticalCenter
                    text: root.model.generatedText
                    color: AppColors.secondaryText
                    font.pixelSize: Typography.caption
                }
            }
            Label {
                width: column.width - 32
                text: root.model.summary
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                color: AppColors.primaryText
                font.pixelSize: Typography.body
            }
            Label {
                visible: text.length > 0
                width: column.width - 32
                text: root.model.modelText
                textFormat: Text.PlainText
                color: AppColors.secondaryText
                opacity: 0.7
                font.pixelSize: Typography.caption2
            }
        }

        CoachListCard { width: column.width; list: root.model.priorities }
        CoachListCard { width: column.width; list: root.model.nutrition }
        CoachListCard { width: column.width; list: root.model.training }
        CoachListCard { width: column.width; list: root.model.questions }

        Repeater {
            model: root.model.alertCards
            delegate: HealthCard {
                id: alertCard
                required property int index
                required property string title
                required property string glyph
                required property string color
                required property string why
                required property string nextStep
                required property string observedValue
                width: column.width

                Row {
                    width: column.width - 32
                    spacing: 6
                    SymbolIcon {
                        glyph: alertCard.glyph
                        color: alertCard.color
                    }
                    Label {
                        width: parent.width - x
                        text: alertCard.title
                        textFormat: Text.PlainText
                        wrapMode: Text.Wrap
                        color: alertCard.color
                        font.pixelSize: Typography.headline
                        font.weight: Font.DemiBold
                    }
                }
                Label {
                    width: column.width - 32
                    text: alertCard.why
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    color: AppColors.primaryText
                    font.pixelSize: Typography.body
                }
                Label {
                    width: column.width - 32
                    text: alertCard.nextStep
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    color: AppColors.primaryText
                    font.pixelSize: Typography.subheadline
                    font.weight: Font.DemiBold
                }
                Label {
                    visible: text.length > 0
                    width: column.width - 32
                    text: alertCard.observedValue
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    color: AppColors.secondaryText
                    font.pixelSize: Typography.caption
                }
                Button {
                    text: root.model.acknowledgeText
                    onClicked: root.model.acknowledgeAlert(alertCard.index)
                }
            }
        }

        Label {
            visible: root.model.hasAnalysis
            x: 4
            width: column.width - 8
            text: root.model.analysisDisclaimer
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            color: AppColors.secondaryText
            font.pixelSize: Typography.caption
        }

        SymbolLine {
            width: column.width
            symbol: "cross.case"
            text: root.model.medicalNotice
        }

        ItemDelegate {
            width: column.width
            contentItem: SymbolLine {
                symbol: "book.closed.fill"
                text: root.model.sourcesLink
                color: AppColors.accentGreen
                pixelSize: Typography.footnote
            }
            onClicked: root.model.openSources()
        }
    }

    // The confirmation sheet over the page while one is open.
    ModalSheet {
        parent: root
        sheet: root.model.sheet
        component: Qt.resolvedUrl("CoachAlertConfirmationSheet.qml")
        onCloseRequested: root.model.closeSheet()
    }
}
