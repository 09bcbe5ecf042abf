/*
 * Shows the game options as check boxes, number fields and a message, and carries them between the
 * widgets and the account settings. While the widgets are created, each box and number is
 * registered with a pointer to its settings member; loading, checking and storing then just walk
 * these two tables. A number is editable only while the check box it belongs to is checked.
 * Creation has to come first, then the connections, then the filling, and a caller can ask for an
 * invalid field before it applies the values.
 */
#include "gui/screens/game_options_page.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QVBoxLayout>
#include <limits>

#include "gui/common/widget_setup.h"

namespace kelvarin::gui {

namespace {

// The largest value the 32-bit settings members can hold, 2147483647, serves as the upper bound
// where the game options set no tighter one.
constexpr std::int32_t kMostGold = std::numeric_limits<std::int32_t>::max();

// Empty text, text that isn't a number and values beyond int all fail in toInt, the rest is a
// range check with both ends included. For 15 to 720, "15" passes while "5", "721" and an empty
// field fail.
bool Valid(const GameOptionsPage::NumberField& number) {
    bool ok = false;
    const int value = number.edit->text().toInt(&ok);
    return ok && value >= number.lowest && value <= number.highest;
}

// The stretch at the end keeps the widgets together on the left. The row has no parent yet; adding
// it to a group's layout hands over the row and its widgets.
QHBoxLayout* Row(std::initializer_list<QWidget*> widgets, int indent = 0) {
    auto* row = new QHBoxLayout;
    row->addSpacing(indent);
    for (QWidget* widget : widgets) {
        row->addWidget(widget);
    }
    row->addStretch();
    return row;
}

}  // namespace

GameOptionsPage::GameOptionsPage(const AccountSettings& account, QWidget* parent)
    : QWidget(parent) {
    CreateWidgets();
    ConnectWidgets();
    Fill(account);
}

// The member pointer ties the box to its setting, so a new option needs just one call here and no
// change to Fill or Apply.
QCheckBox* GameOptionsPage::AddCheck(const QString& objectName, const QString& text,
                                     bool AccountSettings::*field) {
    auto* box = Named(new QCheckBox(text), objectName, text);
    checks_.push_back({box, field});
    return box;
}

// The texts before and after the field are joined into one name, since the field has no text of
// its own. The automation box must exist already and must not be null: EnableNumbers and
// ConnectWidgets use it unchecked.
QLineEdit* GameOptionsPage::AddNumber(const QString& objectName, const QString& before,
                                      const QString& after, std::int32_t lowest,
                                      std::int32_t highest, std::int32_t AccountSettings::*field,
                                      QCheckBox* automation) {
    const QString name = before + QStringLiteral("…") + after;
    auto* edit = Named(new QLineEdit, objectName, name);
    // Digits only, and no more of them than the highest value has; the field's value is
    // checked again on OK, since a validator lets unfinished numbers stand.
    auto* validator = new QIntValidator(lowest, highest, edit);
    QLocale plain = QLocale::c();
    // A grouped number such as "1,000" would be turned down by toInt in Valid, so the validator
    // refuses the separator while it is typed.
    plain.setNumberOptions(QLocale::RejectGroupSeparator);
    validator->setLocale(plain);
    edit->setValidator(validator);
    // Ten zeros are as wide as the longest value allowed, 2147483647, and the 12 pixels leave room
    // around them.
    edit->setMaximumWidth(edit->fontMetrics().horizontalAdvance(QStringLiteral("0000000000")) + 12);
    // The order of these entries is the order in which InvalidField looks, so the first bad field
    // created is the one it reports.
    numbers_.push_back({edit, name, lowest, highest, field, automation});
    return edit;
}

void GameOptionsPage::CreateWidgets() {
    setObjectName(QStringLiteral("GameOptionsPage"));
    PaintOnWhite(*this);

    const auto label = [](const QString& text) { return new QLabel(text); };
    const int indent = 18;

    // Parking, moving and the cards.
    auto* parking = new QGroupBox;
    auto* parkingLayout = new QVBoxLayout(parking);
    // Kept in a variable because the number field below needs it as its automation.
    QCheckBox* autoParking = AddCheck(QStringLiteral("autoParkingBox"), QStringLiteral("自动停车"),
                                      &AccountSettings::autoParking);
    parkingLayout->addWidget(autoParking);
    parkingLayout->addLayout(
        Row({label(QStringLiteral("停够")),
             AddNumber(QStringLiteral("autoParkingTimeEdit"), QStringLiteral("停够"),
                       QStringLiteral("分钟后自动换停(15-720)"), 15, 720,
                       &AccountSettings::autoParkingTime, autoParking),
             label(QStringLiteral("分钟后自动换停(15-720)"))},
            indent));
    QCheckBox* useDoubleCard =
        AddCheck(QStringLiteral("useDoubleCardBox"), QStringLiteral("有双倍卡时自动使用"),
                 &AccountSettings::useDoubleCard);
    parkingLayout->addWidget(useDoubleCard);
    parkingLayout->addLayout(
        Row({label(QStringLiteral("只对每分钟赚")),
             AddNumber(QStringLiteral("useDoubleCardLimitEdit"), QStringLiteral("只对每分钟赚"),
                       QStringLiteral("金以上的车用"), 0, kMostGold,
                       &AccountSettings::useDoubleCardLimit, useDoubleCard),
             label(QStringLiteral("金以上的车用"))},
            indent));
    parkingLayout->addWidget(AddCheck(QStringLiteral("useDeconfisCardBox"),
                                      QStringLiteral("有免贴卡时自动使用"),
                                      &AccountSettings::useDeconfisCard));
    // These two boxes are also kept as members, as ConnectWidgets makes each one react to the
    // other.
    allowFreeGarageBox_ =
        AddCheck(QStringLiteral("allowFreeGarageBox"), QStringLiteral("可停爱心车位(无现金收入)"),
                 &AccountSettings::allowFreeGarage);
    justFreeGarageBox_ =
        AddCheck(QStringLiteral("justFreeGarageBox"), QStringLiteral("只停爱心车位(无现金收入)"),
                 &AccountSettings::justFreeGarage);
    parkingLayout->addWidget(allowFreeGarageBox_);
    parkingLayout->addWidget(justFreeGarageBox_);
    parkingLayout->addWidget(AddCheck(QStringLiteral("redSlotFirstBox"),
                                      QStringLiteral("优先停爱心车位"),
                                      &AccountSettings::redSlotFirst));
    auto* redNote = label(QStringLiteral("此选项为红钻用户专用，享受免贴，且有现金收入"));
    redNote->setObjectName(QStringLiteral("redSlotNote"));
    parkingLayout->addLayout(Row({redNote}, indent));

    // Ticketing.
    auto* confis = new QGroupBox;
    auto* confisLayout = new QVBoxLayout(confis);
    QCheckBox* autoConfis = AddCheck(QStringLiteral("autoConfisBox"), QStringLiteral("自动贴条"),
                                     &AccountSettings::autoConfis);
    confisLayout->addWidget(autoConfis);
    confisLayout->addLayout(
        Row({label(QStringLiteral("好友车辆停够")),
             AddNumber(QStringLiteral("autoConfisTimeEdit"), QStringLiteral("好友车辆停够"),
                       QStringLiteral("分钟后自动贴条(15-720)"), 15, 720,
                       &AccountSettings::autoConfisTime, autoConfis),
             label(QStringLiteral("分钟后自动贴条(15-720)"))},
            indent));
    confisLayout->addWidget(AddCheck(QStringLiteral("confisHalfBox"),
                                     QStringLiteral("贴条时只没收一半收入"),
                                     &AccountSettings::confisHalf));
    // This text is in neither table, so Fill and Apply each handle it on a line of their own.
    confisMessageEdit_ =
        Named(new QLineEdit, QStringLiteral("confisMessageEdit"), QStringLiteral("贴条留言"));
    auto* messageRow = new QHBoxLayout;
    messageRow->addSpacing(indent);
    messageRow->addWidget(label(QStringLiteral("贴条留言:")));
    messageRow->addWidget(confisMessageEdit_, 1);
    confisLayout->addLayout(messageRow);

    // Reporting.
    auto* report = new QGroupBox;
    auto* reportLayout = new QVBoxLayout(report);
    QCheckBox* autoReport = AddCheck(QStringLiteral("autoReportBox"), QStringLiteral("自动举报"),
                                     &AccountSettings::autoReport);
    reportLayout->addWidget(autoReport);
    reportLayout->addLayout(
        Row({label(QStringLiteral("只举报停够")),
             AddNumber(QStringLiteral("autoReportTimeEdit"), QStringLiteral("只举报停够"),
                       QStringLiteral("分钟的车辆(480-720)"), 480, 720,
                       &AccountSettings::autoReportTime, autoReport),
             label(QStringLiteral("分钟的车辆(480-720)"))},
            indent));
    reportLayout->addLayout(
        Row({label(QStringLiteral("或者赚够")),
             AddNumber(QStringLiteral("autoReportEarnEdit"), QStringLiteral("或者赚够"),
                       QStringLiteral("金以上的车辆(0表示不设限制)"), 0, kMostGold,
                       &AccountSettings::autoReportEarn, autoReport),
             label(QStringLiteral("金以上的车辆(0表示不设限制)"))},
            indent));

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(parking);
    layout->addWidget(confis);
    layout->addWidget(report);
    layout->addStretch();
}

void GameOptionsPage::ConnectWidgets() {
    // A love place only when love places are allowed at all.
    connect(justFreeGarageBox_, &QCheckBox::clicked, this, [this](bool checked) {
        if (checked) {
            allowFreeGarageBox_->setChecked(true);
        }
    });
    connect(allowFreeGarageBox_, &QCheckBox::clicked, this, [this](bool checked) {
        if (!checked) {
            justFreeGarageBox_->setChecked(false);
        }
    });
    for (const NumberField& number : numbers_) {
        // Here it is toggled, so changes made by code count too. Two report numbers share one box
        // and run this twice, which does no harm, since EnableNumbers only copies the present
        // states.
        connect(number.automation, &QCheckBox::toggled, this, [this] { EnableNumbers(); });
    }
}

void GameOptionsPage::EnableNumbers() {
    for (const NumberField& number : numbers_) {
        number.edit->setEnabled(number.automation->isChecked());
    }
}

// Needs the tables that CreateWidgets filled.
void GameOptionsPage::Fill(const AccountSettings& account) {
    for (const CheckField& check : checks_) {
        check.box->setChecked(account.*check.field);
    }
    for (const NumberField& number : numbers_) {
        // setText bypasses the validator, so a stored value outside the range is shown as it is
        // and is caught later by InvalidField if its field is enabled.
        number.edit->setText(QString::number(account.*number.field));
    }
    confisMessageEdit_->setText(QString::fromStdString(account.confisMessage));
    // A box that is unchecked already emits no toggled when it is set to false, so without this
    // call its number fields would stay enabled.
    EnableNumbers();
}

// Fields switched off by their check box are passed over, so a bad number can't hold the user up
// while its option is off. The result is a copy that still points to the edit itself; no value
// means that each enabled field is valid.
std::optional<GameOptionsPage::NumberField> GameOptionsPage::InvalidField() const {
    for (const NumberField& number : numbers_) {
        if (number.edit->isEnabled() && !Valid(number)) {
            return number;
        }
    }
    return std::nullopt;
}

// Disabled numbers are written as well, so a value survives while its option is off.
void GameOptionsPage::Apply(AccountSettings& account) const {
    for (const CheckField& check : checks_) {
        account.*check.field = check.box->isChecked();
    }
    for (const NumberField& number : numbers_) {
        // An invalid number leaves the setting as it was: with 60 in the account and "5" typed for
        // a range of 15 to 720, 60 stays.
        if (Valid(number)) {
            account.*number.field = number.edit->text().toInt();
        }
    }
    account.confisMessage = confisMessageEdit_->text().toStdString();
}

}  // namespace kelvarin::gui
