#pragma once

#include <string>
#include <vector>

namespace kelvarin::sandbox {

// One car model of the game's market. Texts are UTF-8.
struct CarModel {
    int id = 0;
    std::string name;
    int price = 0;    // gold
    int type = 0;     // market class: 1-8 for sale, 9 test-drive models, 10-13 not on the market
    int revenue = 0;  // a car earns revenue / 5 gold per minute
    std::vector<int> colors;
    int defaultColor = 0;

    int Rate() const { return revenue / 5; }
};

// The game's car models, in the order of their ids.
const std::vector<CarModel>& CarCatalog();
// The model with that id, or nullptr.
const CarModel* FindCarModel(int id);

// Market classes.
constexpr int kTestDriveClass = 9;
constexpr int kHighestClassForSale = 8;

}  // namespace kelvarin::sandbox
