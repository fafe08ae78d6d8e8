/*
 * Maps the check boxes, update path and hour, and six legal-person building rates between a
 * Switches value and plain key/value texts. switchCatalogue lists every switch with its window
 * field, default, caption and hint. Switches::read pulls each key through the caller's lookup,
 * applies a different "DA" test per key and keeps the member defaults for missing or unparseable
 * entries. Switches::values turns the struct back into the pairs the save writes, and it leaves
 * out FARAMAJORARI and ADMINBLOCAT. Both lean on normaliseTimeText for the hour and on the two
 * rate key tables, indexed 0..2, for the rates.
 */
#include "storage/switches.h"

#include "base/text.h"

#include <cctype>
#include <cstdio>

namespace kadrela::storage {

namespace {

// Index i holds the key of buildingRates[i]; read and values both walk this table in step with
// AnnexRateKeys, so the order of the three keys fixes which rate each one maps to.
const char *const BuildingRateKeys[3] = {"COTAPJC1", "COTAPJC2", "COTAPJC3"};
const char *const AnnexRateKeys[3] = {"COTAPJCA1", "COTAPJCA2", "COTAPJCA3"};

// Writes "DA" for true and "NU" for false, the same texts the readers test for.
const char *yesNo(bool on) { return on ? "DA" : "NU"; }

} // namespace

const std::vector<SwitchDef> &switchCatalogue()
{
    // Built once on first call and then shared. The window looks entries up here for captions and
    // hints, so the field names must match those the window uses ("CotaPJC1", "ActualizareRA").
    static const std::vector<SwitchDef> all = {
        {"PREVIEWL", "PreviewC", "NU", "Arata chitanta inainte de listare", ""},
        {"FORMATPDF", "FormatPDF", "NU", "Arata chitanta in format PDF", ""},
        {"BONIF50", "Bonificatie50", "NU", "Acorda bonificatie pentru sume sub 50 ron", ""},
        {"REDUCERE_JURIDICE", "BonifPJ", "NU", "Acorda bonificatie la persoane juridice", ""},
        {"FARAMAJORARI", "", "NU", "", ""},
        {"ADMINBLOCAT", "", "NU", "", ""},
        {"AUTORA", "ActualizareRA", "NU", "Actualizare zilnica automata din Duravova Redaduz 2010-2014", ""},
        {"CALEAUTORA", "CaleAuto", "", "Cale DATA din VO2010", ""},
        {"ORAAUTORA", "OraAuto", "00:00:00", "Ora actualizarii :", ""},
        {"COTAPJC1", "CotaPJC1", "1", "0-3 ani", "Introduceti o valoare intre 0.25 si 1.50."},
        {"COTAPJC2", "CotaPJC2", "10", "%,   3-5 ani", "Introduceti o valoare intre 10 si 20."},
        {"COTAPJC3", "CotaPJC3", "30", "%,   peste 5 ani", "Introduceti o valoare intre 30 si 40."},
        {"COTAPJCA1", "CotaPJCA1", "1", "0-3 ani", "Introduceti o valoare intre 0.25 si 1.50."},
        {"COTAPJCA2", "CotaPJCA2", "10", "%,   3-5 ani", "Introduceti o valoare intre 10 si 20."},
        {"COTAPJCA3", "CotaPJCA3", "30", "%,   peste 5 ani", "Introduceti o valoare intre 30 si 40."},
    };
    return all;
}

std::optional<std::string> normaliseTimeText(std::string_view text)
{
    // Surrounding blanks are dropped first, so " 7:05 " is accepted as well.
    const std::string t = base::trim(text);
    int parts[3] = {0, 0, 0};
    int count = 0;
    size_t i = 0;
    // Reads at most three groups of one or two digits separated by ':'. A third digit in a group
    // stops the inner loop and then fails the ':' test, so "123" gives nullopt.
    while (count < 3) {
        int digits = 0, value = 0;
        while (i < t.size() && std::isdigit(static_cast<unsigned char>(t[i])) && digits < 2) {
            value = value * 10 + (t[i] - '0');
            ++digits;
            ++i;
        }
        // An empty group fails, which rejects "", ":05" and a trailing colon such as "07:05:".
        if (digits == 0)
            return std::nullopt;
        parts[count++] = value;
        if (i == t.size())
            break;
        if (t[i] != ':')
            return std::nullopt;
        ++i;
    }
    // Needs at least hours and minutes and nothing left over, so "7" and "1:2:3:4" fail. The
    // ranges allow 00..23, 00..59 and 00..59, and a missing seconds group stays 0.
    if (i != t.size() || count < 2 || parts[0] > 23 || parts[1] > 59 || parts[2] > 59)
        return std::nullopt;
    std::string out;
    // Every part is written as two digits: "7:05" becomes "07:05:00".
    for (int k = 0; k < 3; ++k) {
        if (k > 0)
            out += ':';
        out += static_cast<char>('0' + parts[k] / 10);
        out += static_cast<char>('0' + parts[k] % 10);
    }
    return out;
}

// Two decimals, so the default 1 is written as "1.00".
std::string rateText(const base::Decimal &rate) { return rate.toString(2); }

Switches Switches::read(const std::function<std::optional<std::string>(std::string_view key)> &read,
                        std::vector<std::pair<std::string, std::string>> *writeBack)
{
    Switches s;
    // A missing key counts as "NU". Only the exact text "DA" turns the switch on, so "da" or " DA"
    // leave it off.
    const auto exactlyDa = [&](std::string_view key) { return read(key).value_or("NU") == "DA"; };
    // trimFirst lets " da " pass. When writeDefault is set, a missing key is queued in writeBack
    // as "NU", and it reads as off.
    const auto daIgnoringCase = [&](std::string_view key, bool trimFirst, bool writeDefault) {
        const auto value = read(key);
        if (!value) {
            if (writeDefault && writeBack)
                writeBack->emplace_back(std::string(key), "NU");
            return false;
        }
        return base::equalsIgnoreCase(trimFirst ? base::trim(*value) : *value, "DA");
    };

    s.previewReceipt = exactlyDa("PREVIEWL");
    s.receiptAsPdf = exactlyDa("FORMATPDF");
    s.bonus50 = exactlyDa("BONIF50");
    s.reductionLegal = exactlyDa("REDUCERE_JURIDICE");
    // Of the three case-insensitive switches, only FARAMAJORARI is trimmed. Only this key and
    // ADMINBLOCAT are queued for write-back, and AUTORA stays off without a write when it is
    // missing.
    s.noIncreases = daIgnoringCase("FARAMAJORARI", true, true);
    s.adminLocked = daIgnoringCase("ADMINBLOCAT", false, true);
    s.autoUpdate = daIgnoringCase("AUTORA", false, false);
    s.autoUpdateFolder = read("CALEAUTORA").value_or("");
    // A missing hour keeps the member default. A present but malformed one such as "25:00" becomes
    // "00:00:00".
    if (const auto time = read("ORAAUTORA"))
        s.autoUpdateTime = normaliseTimeText(*time).value_or("00:00:00");
    for (int i = 0; i < 3; ++i) {
        // A key that is missing or does not parse as a decimal leaves that slot at its default of
        // 1, 10 or 30.
        if (const auto v = read(BuildingRateKeys[i]))
            if (const auto d = base::Decimal::fromString(*v))
                s.buildingRates[i] = *d;
        if (const auto v = read(AnnexRateKeys[i]))
            if (const auto d = base::Decimal::fromString(*v))
                s.annexRates[i] = *d;
    }
    return s;
}

std::vector<std::pair<std::string, std::string>> Switches::values() const
{
    // The hour is normalised once more here, so a bad autoUpdateTime set in code is saved as
    // "00:00:00".
    std::vector<std::pair<std::string, std::string>> out = {
        {"PREVIEWL", yesNo(previewReceipt)},
        {"FORMATPDF", yesNo(receiptAsPdf)},
        {"BONIF50", yesNo(bonus50)},
        {"REDUCERE_JURIDICE", yesNo(reductionLegal)},
        {"AUTORA", yesNo(autoUpdate)},
        {"CALEAUTORA", autoUpdateFolder},
        {"ORAAUTORA", normaliseTimeText(autoUpdateTime).value_or("00:00:00")},
    };
    // The building rates follow the seven pairs above, and the annex rates come last.
    for (int i = 0; i < 3; ++i)
        out.emplace_back(BuildingRateKeys[i], rateText(buildingRates[i]));
    for (int i = 0; i < 3; ++i)
        out.emplace_back(AnnexRateKeys[i], rateText(annexRates[i]));
    return out;
}

} // namespace kadrela::storage
