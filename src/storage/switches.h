#pragma once
// The switches kept in section "Server" of the settings INI file: check boxes, the path and
// hour of the daily update from the agricultural register, and the six building tax rates of
// legal persons. The values are read from and written to plain key/value texts here; the
// settings store does the file work.

#include "base/decimal.h"

#include <array>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kadrela::storage {

inline constexpr std::string_view SwitchesSection = "Server";

struct SwitchDef {
    std::string key;          // INI key ("PREVIEWL")
    std::string field;        // the administrator window's field ("PreviewC"), empty when none
    std::string defaultValue; // used when the key is missing
    std::string label;        // the check box's caption or the field's label, may be empty
    std::string hint;         // the field's hint, may be empty
};

// Every switch in the order the administrator window saves them.
const std::vector<SwitchDef> &switchCatalogue();

// The form of the six rates: up to two digits before the point and two after. (A form of
// one digit would refuse the defaults 10 and 30 and the ranges the hints ask for.)
inline constexpr int RateIntegerDigits = 2;
inline constexpr int RateDecimals = 2;

struct Switches {
    bool previewReceipt = false;      // PREVIEWL, on only when exactly "DA"
    bool receiptAsPdf = false;        // FORMATPDF, on only when exactly "DA"
    bool bonus50 = false;             // BONIF50, on only when exactly "DA"
    bool reductionLegal = false;      // REDUCERE_JURIDICE, on only when exactly "DA"
    bool noIncreases = false;         // FARAMAJORARI, trimmed, case-insensitive "DA"
    bool adminLocked = false;         // ADMINBLOCAT, case-insensitive "DA"
    bool autoUpdate = false;          // AUTORA, case-insensitive "DA"
    std::string autoUpdateFolder;     // CALEAUTORA
    std::string autoUpdateTime = "00:00:00"; // ORAAUTORA, "HH:mm:ss"
    std::array<base::Decimal, 3> buildingRates{base::Decimal::fromInt(1), base::Decimal::fromInt(10),
                                               base::Decimal::fromInt(30)}; // COTAPJC1..3, in %
    std::array<base::Decimal, 3> annexRates{base::Decimal::fromInt(1), base::Decimal::fromInt(10),
                                            base::Decimal::fromInt(30)}; // COTAPJCA1..3, in %

    // Reads every switch through `read` (nullopt for a missing key). Keys that were missing
    // and must be written back with their default (FARAMAJORARI, ADMINBLOCAT) are added to
    // `writeBack` as (key, value) when it is given.
    static Switches read(const std::function<std::optional<std::string>(std::string_view key)> &read,
                         std::vector<std::pair<std::string, std::string>> *writeBack = nullptr);

    // The (key, value) pairs the save writes: "DA"/"NU", the path as it is, the time text,
    // the rates as money texts.
    std::vector<std::pair<std::string, std::string>> values() const;
};

// "HH:mm:ss" for a time text such as "7:05" or "07:05:00"; nullopt when it is not a time.
std::optional<std::string> normaliseTimeText(std::string_view text);

// A rate as the save writes it: as the rate field shows it, with the money mask "0.00"
// ("1.00", "0.25", "10.50").
std::string rateText(const base::Decimal &rate);

} // namespace kadrela::storage
