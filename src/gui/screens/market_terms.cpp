/*
 * Turns car and model records into what the market shows: names, exchange costs, the question
 * about them, button states and colour numbers. The functions keep no state and depend only on
 * their arguments, and ExchangeQuestion takes its figures from ExchangeTermsFor, so the text
 * follows the same rule as the terms.
 */
#include "gui/screens/market_terms.h"

#include <QStringList>
#include <array>

namespace kelvarin::gui {

namespace {

// N comes from the table itself, so the bounds check follows when names are added; a negative
// index is refused before the cast to size_t.
template <size_t N>
QString NameAt(const std::array<const char16_t*, N>& names, std::int32_t index) {
    if (index < 0 || static_cast<size_t>(index) >= N) {
        return {};
    }
    return QString::fromUtf16(names[static_cast<size_t>(index)]);
}

}  // namespace

QString ColourName(std::int32_t colour) {
    static constexpr std::array<const char16_t*, 8> kNames = {u"颜色", u"黑色", u"白色", u"灰色",
                                                              u"蓝色", u"红色", u"黄色", u"绿色"};
    return NameAt(kNames, colour);
}

QString CategoryName(std::int32_t type) {
    // The position is the type number, so the order matters: entry 9 must stay the test-drive name
    // to agree with kTestDriveType.
    static constexpr std::array<const char16_t*, 14> kNames = {
        u"类别",   u"代步车", u"普通私家车", u"精致私家车", u"高级私家车", u"酷车一族", u"高级车",
        u"尊贵车", u"贵族车", u"试驾车",     u"未上市",     u"未上市",     u"未上市",   u"未上市"};
    return NameAt(kNames, type);
}

// Equal prices count as paying extra, with an extra of 0. For a car at 10005 and a model at 6000
// the fee is 1000 and the refund 10005 - 1000 - 6000 = 3005.
ExchangeTerms ExchangeTermsFor(std::int32_t carPrice, std::int32_t modelPrice) {
    ExchangeTerms terms;
    const std::int64_t car = carPrice;
    const std::int64_t model = modelPrice;
    if (model >= car) {
        terms.paysExtra = true;
        terms.extra = model - car;
        return terms;
    }
    terms.fee = car / 10;  // truncates toward zero
    terms.refund = car - terms.fee - model;
    return terms;
}

QString ExchangeQuestion(const Car& car, const Car& model) {
    const ExchangeTerms terms = ExchangeTermsFor(car.price, model.price);
    const QString carName = QString::fromStdString(car.name);
    const QString modelName = QString::fromStdString(model.name);
    if (terms.paysExtra) {
        return QStringLiteral("用“%1”换购“%2”，需要额外花费%3金，确认要换购吗？")
            .arg(carName, modelName, QString::number(terms.extra));
    }
    // One arg() call fills all four places in a single pass, so a "%3" inside a car's name is not
    // taken for a placeholder.
    return QStringLiteral("用“%1”换购“%2”，扣除手续费%3金，车市返还%4金，确认要换购吗？")
        .arg(carName, modelName, QString::number(terms.fee), QString::number(terms.refund));
}

// Without a model everything stays off. A model of type 9 enables the main button only while no
// test car is owned, and type 10 enables nothing; an exchange needs both cars below type 9.
MarketButtons MarketButtonsFor(const Car* model, const Car* car, bool ownsTestCar) {
    MarketButtons buttons;
    if (model == nullptr) {
        return buttons;
    }
    buttons.offersBuying = model->type < kTestDriveType;
    buttons.mainEnabled =
        model->type < kTestDriveType || (model->type == kTestDriveType && !ownsTestCar);
    buttons.exchangeEnabled =
        car != nullptr && model->type < kTestDriveType && car->type < kTestDriveType;
    return buttons;
}

std::vector<std::int32_t> ModelColours(const std::string& colours) {
    std::vector<std::int32_t> numbers;
    const QStringList pieces =
        QString::fromStdString(colours).split(QLatin1Char(','), Qt::SkipEmptyParts);
    for (const QString& piece : pieces) {
        bool ok = false;
        const int number = piece.toInt(&ok);
        // A failed toInt returns 0, which is itself an index in the colour table, so `ok` decides
        // and not the number.
        if (ok) {
            numbers.push_back(number);
        }
    }
    return numbers;
}

}  // namespace kelvarin::gui
