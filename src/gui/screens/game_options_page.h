#pragma once

#include <QString>
#include <QWidget>
#include <cstdint>
#include <optional>
#include <vector>

#include "settings/account_settings.h"

class QCheckBox;
class QLineEdit;

namespace kelvarin::gui {

// "其它选项": what the engine does by itself (parking and moving, the cards, the love places,
// ticketing with its message, reporting) and the minutes and gold that start each of them.
class GameOptionsPage final : public QWidget {
public:
    // A number field with the integers it takes.
    struct NumberField {
        QLineEdit* edit = nullptr;
        QString name;  // the words around the field, naming it in a message
        std::int32_t lowest = 0;
        std::int32_t highest = 0;
        std::int32_t AccountSettings::*field = nullptr;
        QCheckBox* automation = nullptr;  // the option the number belongs to
    };

    explicit GameOptionsPage(const AccountSettings& account, QWidget* parent = nullptr);
    Q_DISABLE_COPY_MOVE(GameOptionsPage)

    // The first number field, in the order of the page, that is empty or out of its range;
    // a field whose option is off (and so disabled) is not asked.
    std::optional<NumberField> InvalidField() const;
    // Writes every control into its field; a number that is not valid (only possible in a
    // disabled field) leaves its field as it was.
    void Apply(AccountSettings& account) const;

private:
    void CreateWidgets();
    void ConnectWidgets();
    void Fill(const AccountSettings& account);
    QLineEdit* AddNumber(const QString& objectName, const QString& before, const QString& after,
                         std::int32_t lowest, std::int32_t highest,
                         std::int32_t AccountSettings::*field, QCheckBox* automation);
    // A number field takes input only while its option is on.
    void EnableNumbers();

    struct CheckField {
        QCheckBox* box = nullptr;
        bool AccountSettings::*field = nullptr;
    };
    QCheckBox* AddCheck(const QString& objectName, const QString& text,
                        bool AccountSettings::*field);

    std::vector<CheckField> checks_;
    std::vector<NumberField> numbers_;
    QCheckBox* allowFreeGarageBox_ = nullptr;
    QCheckBox* justFreeGarageBox_ = nullptr;
    QLineEdit* confisMessageEdit_ = nullptr;
};

}  // namespace kelvarin::gui
