import QtQuick
import QtQuick.Controls
import Brevaro.Ui
import Brevaro.Dashboard

// Beside a chart whose values load: in its place while the first values load or after a failed
// load left it without values, and below it a line when an update failed and older values stay.
Column {
    id: notices

    required property ChartLoadState loadState

    ChartEmptyNotice {
        objectName: "chartLoadNotice"
        visible: notices.loadState.replacesChart
        width: notices.width
        height: 200
        symbol: notices.loadState.symbol
        title: notices.loadState.title
        description: notices.loadState.description
    }
    Label {
        objectName: "chartLoadFailure"
        visible: notices.loadState.notice !== ""
        width: notices.width
        text: notices.loadState.notice
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        color: AppColors.warningOrange
        font.pixelSize: Typography.caption
    }
}
