/*
 * Turns the game's JSON into Car records on two levels. DecodeCarType builds the models;
 * DecodeCars builds the garage by looking up each car's model, copying its figures with
 * InitCarFromType and letting DecodeCar fill in the rest. That order matters, because DecodeCar
 * works out the earnings from the rate the model left in the car.
 */
#include <algorithm>
#include <charconv>

#include "game/decoders.h"
#include "game/json_reading.h"

namespace kelvarin {

namespace {

// Stops at the first match, so a car with two such cards is still doubled once.
bool CarriesDoubleCard(const Json::Value& car) {
    const Json::Value& props = Member(car, "props");
    if (!props.isArray()) {
        return false;
    }
    for (const Json::Value& prop : props) {
        if (ReadDecimalText(Member(prop, "item_no")) == kDoubleCard) {
            return true;
        }
    }
    return false;
}

}  // namespace

Car DecodeCarType(std::string_view name, const Json::Value& value) {
    Car car;
    car.carId = DecimalTextToInt(name);
    car.name = ReadText(Member(value, "name"));
    car.price = ReadInt(Member(value, "gold"));
    car.type = ReadInt(Member(value, "type"));
    // Gold per minute, which is how DecodeCar uses it. The division drops the remainder: a revenue
    // of 17 gives 3.
    car.rate = ReadInt(Member(value, "revenue")) / 5;
    car.dcolor = ReadInt(Member(value, "dcolor"));
    const Json::Value& colors = Member(value, "color");
    if (colors.isArray()) {
        for (const Json::Value& color : colors) {
            if (!car.colors.empty()) {
                car.colors += ',';
            }
            // A 32-bit number takes at most 11 characters with its sign, so to_chars always has
            // room and its error code needs no check.
            char digits[16];
            const auto written = std::to_chars(digits, digits + sizeof digits, ReadInt(color));
            car.colors.append(digits, written.ptr);
        }
    }
    return car;
}

Car InitCarFromType(const Car* model) {
    // The model's carId, dcolor and colors are not copied; DecodeCar sets the id from the answer.
    Car car;
    if (model != nullptr) {
        car.name = model->name;
        car.price = model->price;
        car.type = model->type;
        car.rate = model->rate;
    }
    return car;
}

void DecodeCar(const Json::Value& value, std::int64_t now, Car& car) {
    const Json::Value& parkInfo = Member(value, "park_info");
    car.carId = ReadDecimalText(Member(value, "car_id"));
    car.lastPort = ReadInt(Member(parkInfo, "last_port"));
    car.color = ReadInt(Member(value, "color"));
    car.cartype = ReadInt(Member(value, "cartype"));
    car.lastPark = ReadText(Member(parkInfo, "last_park"));
    car.nowPark = ReadText(Member(parkInfo, "now_park"));
    car.reportCount = ReadInt(Member(value, "report_times"));
    car.parkTime = ReadInt(Member(parkInfo, "park_time"));
    car.nowPort = ReadInt(Member(parkInfo, "now_port"));

    // A car parked in the future earns a negative amount, as the game's own figures do.
    const std::int64_t elapsed = std::min<std::int64_t>(now - car.parkTime, kEarningCapSeconds);
    // Rate times seconds can pass 32 bits (50000 * 43200 is 2160000000), hence the 64-bit product
    // and the clamp at the end. A rate of 10 over one hour gives 10 * 3600 / 60 = 600, or 1200
    // with the card.
    std::int64_t earned = static_cast<std::int64_t>(car.rate) * elapsed / 60;
    if (CarriesDoubleCard(value)) {
        earned *= 2;
    }
    car.earned = ClampToInt32(earned);
}

bool DecodeCars(const Json::Value& root, const CarTypeById& carTypes, std::int64_t now,
                CarList& cars) {
    const Json::Value& garage = Member(Member(root, "data"), "garage");
    if (!garage.isNull() && !garage.isObject()) {
        return false;
    }
    CarList decoded;
    decoded.reserve(garage.size());
    std::string scratch;
    for (auto it = garage.begin(), end = garage.end(); it != end; ++it) {
        // A car whose model is not in the table stays in the list and starts from an empty Car.
        const auto model = carTypes.find(ReadDecimalText(Member(*it, "car_id")));
        auto car = std::make_unique<Car>(
            InitCarFromType(model == carTypes.end() ? nullptr : model->second));
        DecodeCar(*it, now, *car);
        car->garageId = DecimalTextToInt(MemberName(it, scratch));
        decoded.push_back(std::move(car));
    }
    // Destroys the previous cars, so pointers into the old list must not be used after a true
    // return.
    cars = std::move(decoded);
    return true;
}

}  // namespace kelvarin
