#include "gui/screens/earnings_dialog.h"

#include <QChart>
#include <QChartView>
#include <QComboBox>
#include <QDateTime>
#include <QDateTimeAxis>
#include <QDialogButtonBox>
#include <QFileSystemWatcher>
#include <QGraphicsSimpleTextItem>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineSeries>
#include <QPushButton>
#include <QShortcut>
#include <QTimer>
#include <QVBoxLayout>
#include <QValueAxis>
#include <algorithm>

namespace kelvarin::gui {

namespace {

constexpr std::int64_t kSecondsPerHour = 3600;

}  // namespace

EarningsDialog::EarningsDialog(const Clock& clock, std::filesystem::path folder, std::uint32_t uin,
                               QWidget* parent)
    : QDialog(parent),
      clock_(clock),
      folder_(std::move(folder)),
      file_(EarningsHistoryFile(folder_, uin)) {
    setObjectName(QStringLiteral("dialogEarnings"));
    setAccessibleName(QStringLiteral("收益图表"));
    setWindowTitle(QStringLiteral("收益图表 - %1").arg(uin));
    // A window that stands beside the main window: the main window's menu keys (Alt+O...)
    // keep working while the chart has the keyboard.
    setWindowFlags((windowFlags() & ~Qt::WindowType_Mask) | Qt::Tool);

    range_ = new QComboBox;
    range_->setObjectName(QStringLiteral("earningsRange"));
    range_->setAccessibleName(QStringLiteral("时间范围"));
    range_->addItem(QStringLiteral("最近1天"), 1);
    range_->addItem(QStringLiteral("最近7天"), 7);
    range_->addItem(QStringLiteral("最近30天"), 30);
    range_->setCurrentIndex(1);
    connect(range_, &QComboBox::currentIndexChanged, this, [this] { Redraw(); });

    gold_ = new QLineSeries;
    gold_->setName(QStringLiteral("每小时金币"));
    sum_ = new QLineSeries;
    sum_->setName(QStringLiteral("累计金币"));
    chart_ = new QChart;
    chart_->addSeries(gold_);
    chart_->addSeries(sum_);
    chart_->legend()->setAlignment(Qt::AlignBottom);
    timeAxis_ = new QDateTimeAxis;
    timeAxis_->setTitleText(QStringLiteral("时间"));
    goldAxis_ = new QValueAxis;
    goldAxis_->setTitleText(QStringLiteral("金币"));
    goldAxis_->setLabelFormat(QStringLiteral("%d"));
    sumAxis_ = new QValueAxis;
    sumAxis_->setTitleText(QStringLiteral("累计"));
    sumAxis_->setLabelFormat(QStringLiteral("%d"));
    chart_->addAxis(timeAxis_, Qt::AlignBottom);
    chart_->addAxis(goldAxis_, Qt::AlignLeft);
    chart_->addAxis(sumAxis_, Qt::AlignRight);
    gold_->attachAxis(timeAxis_);
    gold_->attachAxis(goldAxis_);
    sum_->attachAxis(timeAxis_);
    sum_->attachAxis(sumAxis_);
    // A title turned on its side is hard to read in Han characters: the value scales' titles
    // are written across, above their scales, in room left free at the top, in the look the
    // chart's theme gave the time scale's title.
    goldAxis_->setTitleVisible(false);
    sumAxis_->setTitleVisible(false);
    goldTitle_ = new QGraphicsSimpleTextItem(goldAxis_->titleText(), chart_);
    sumTitle_ = new QGraphicsSimpleTextItem(sumAxis_->titleText(), chart_);
    for (QGraphicsSimpleTextItem* title : {goldTitle_, sumTitle_}) {
        title->setFont(timeAxis_->titleFont());
        title->setBrush(timeAxis_->titleBrush());
    }
    QMargins margins = chart_->margins();
    margins.setTop(margins.top() + static_cast<int>(goldTitle_->boundingRect().height()));
    chart_->setMargins(margins);
    connect(chart_, &QChart::plotAreaChanged, this, [this] { PlaceAxisTitles(); });

    auto* view = new QChartView(chart_);
    view->setObjectName(QStringLiteral("earningsChart"));
    view->setAccessibleName(QStringLiteral("每小时金币图表"));
    view->setRenderHint(QPainter::Antialiasing);
    view->setMinimumSize(640, 360);
    // Nothing in the picture takes a key: no Tab stop.
    view->setFocusPolicy(Qt::NoFocus);

    sums_ = new QLabel;
    sums_->setObjectName(QStringLiteral("earningsSums"));
    sums_->setAccessibleName(QStringLiteral("合计"));
    state_ = new QLabel;
    state_->setObjectName(QStringLiteral("earningsState"));
    state_->setAccessibleName(QStringLiteral("记录状态"));

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close);
    buttons->setObjectName(QStringLiteral("earningsButtons"));
    buttons->button(QDialogButtonBox::Close)->setText(QStringLiteral("关闭"));
    buttons->button(QDialogButtonBox::Close)->setObjectName(QStringLiteral("earningsClose"));
    buttons->button(QDialogButtonBox::Close)->setAccessibleName(QStringLiteral("关闭"));
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    // The chart only shows: Escape and Enter close it wherever the focus is, the range
    // list included, which would keep both keys from a dialog.
    for (const QKeySequence& key : {QKeySequence(Qt::Key_Escape), QKeySequence(Qt::Key_Return),
                                    QKeySequence(Qt::Key_Enter)}) {
        auto* shortcut = new QShortcut(key, this);
        shortcut->setContext(Qt::WindowShortcut);
        connect(shortcut, &QShortcut::activated, this, &QDialog::reject);
    }

    auto* top = new QHBoxLayout;
    top->addWidget(new QLabel(QStringLiteral("范围:")));
    top->addWidget(range_);
    top->addStretch();
    top->addWidget(state_);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(view, 1);
    layout->addWidget(sums_);
    layout->addWidget(buttons);

    // The engine saves by renaming a new file over the old one, which a watch on the file
    // itself would lose after the first save: the folder's watch sees every save.
    watcher_ = new QFileSystemWatcher(this);
    watcher_->addPath(QString::fromStdString(folder_.string()));
    connect(watcher_, &QFileSystemWatcher::directoryChanged, this, [this] { Reload(); });
    Reload();

    tickHour_ = clock_.NowSeconds() / kSecondsPerHour;
    auto* hourTimer = new QTimer(this);
    hourTimer->setInterval(1000);
    connect(hourTimer, &QTimer::timeout, this, &EarningsDialog::Tick);
    hourTimer->start();
}

void EarningsDialog::Tick() {
    const std::int64_t hour = clock_.NowSeconds() / kSecondsPerHour;
    if (hour != tickHour_) {
        tickHour_ = hour;
        Redraw();
    }
}

void EarningsDialog::PlaceAxisTitles() {
    const QRectF area = chart_->plotArea();
    const auto above = [&area](QGraphicsSimpleTextItem* title, qreal axisX) {
        const QRectF box = title->boundingRect();
        title->setPos(axisX - box.width() / 2, area.top() - box.height() - 4);
    };
    above(goldTitle_, area.left());
    above(sumTitle_, area.right());
}

int EarningsDialog::Days() const {
    return range_->currentData().toInt();
}

void EarningsDialog::Reload() {
    switch (LoadEarningsHistory(file_, history_)) {
        case HistoryLoad::kLoaded:
            state_->clear();
            break;
        case HistoryLoad::kMissing:
            state_->setText(QStringLiteral("尚无收益记录"));
            break;
        case HistoryLoad::kCorrupt:
            // The engine replaces it at its next start; until then there is nothing to show.
            state_->setText(QStringLiteral("收益记录文件已损坏"));
            break;
    }
    Redraw();
}

void EarningsDialog::Redraw() {
    const std::int64_t lastHour = clock_.NowSeconds() / kSecondsPerHour;
    const std::int64_t firstHour = lastHour - std::int64_t{Days()} * 24 + 1;
    QList<QPointF> points;
    QList<QPointF> sums;
    points.reserve(static_cast<qsizetype>(lastHour - firstHour + 1));
    sums.reserve(points.capacity());
    std::int64_t highest = 0;
    std::int64_t sum = 0;
    for (std::int64_t hour = firstHour; hour <= lastHour; ++hour) {
        const std::int64_t gold = history_.At(hour).gold;
        highest = std::max(highest, gold);
        sum = SaturatingAdd(sum, gold);
        const auto x = static_cast<qreal>(hour * kSecondsPerHour * 1000);
        points.append(QPointF(x, static_cast<qreal>(gold)));
        sums.append(QPointF(x, static_cast<qreal>(sum)));
    }
    gold_->replace(points);
    sum_->replace(sums);
    // Whole days across, so that the ticks fall every 4 hours, every day or every 5 days.
    timeAxis_->setRange(QDateTime::fromSecsSinceEpoch(firstHour * kSecondsPerHour),
                        QDateTime::fromSecsSinceEpoch((lastHour + 1) * kSecondsPerHour));
    timeAxis_->setFormat(Days() == 1 ? QStringLiteral("HH:mm") : QStringLiteral("MM-dd"));
    timeAxis_->setTickCount(Days() == 7 ? 8 : 7);
    goldAxis_->setRange(0, std::max<qreal>(100, static_cast<qreal>(highest) * 1.1));
    goldAxis_->applyNiceNumbers();
    sumAxis_->setRange(0, std::max<qreal>(100, static_cast<qreal>(sum) * 1.1));
    sumAxis_->applyNiceNumbers();

    const HourEarnings total = history_.Total(firstHour, lastHour + 1);
    sums_->setText(QStringLiteral("合计: 金币 %1, 经验 %2, 换停 %3次, 贴条 %4次, 举报 %5次")
                       .arg(total.gold)
                       .arg(total.exp)
                       .arg(total.moves)
                       .arg(total.tickets)
                       .arg(total.reports));
}

}  // namespace kelvarin::gui
