#pragma once

#include <QString>
#include <cstdint>
#include <vector>

#include "game/records.h"

namespace kelvarin::gui {

// The car market's rules, apart from its window.

// Models of this type are test-drive cars; below it they are on sale, above it not yet.
constexpr std::int32_t kTestDriveType = 9;

// The name of a car's colour number, and of a model's type; empty outside the tables.
QString ColourName(std::int32_t colour);
QString CategoryName(std::int32_t type);

// What exchanging an own car for a model costs. When the model costs at least as much as
// the car, the user pays `extra`; otherwise the market keeps a tenth of the car's price as
// `fee` and pays `refund` back. Wide enough for any two prices.
struct ExchangeTerms {
    bool paysExtra = false;
    std::int64_t extra = 0;
    std::int64_t fee = 0;
    std::int64_t refund = 0;
};
ExchangeTerms ExchangeTermsFor(std::int32_t carPrice, std::int32_t modelPrice);

// The question asked before an exchange of `car` for `model`.
QString ExchangeQuestion(const Car& car, const Car& model);

// What the market's buttons offer for the model and own car selected (null: none).
struct MarketButtons {
    bool offersBuying = false;  // the main button reads "购买↑", else "试驾↑"
    bool mainEnabled = false;   // the main button and the colour list
    bool exchangeEnabled = false;
};
MarketButtons MarketButtonsFor(const Car* model, const Car* car, bool ownsTestCar);

// A model's colour numbers from its "1,3,5" text; empty and unreadable pieces are skipped.
std::vector<std::int32_t> ModelColours(const std::string& colours);

}  // namespace kelvarin::gui
