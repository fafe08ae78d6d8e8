/*
 * Writes page 7's six other taxes and page 11's arrears of other taxes. Each tax row is written
 * under the row key returned by otherTaxes() (page 7) or kArrearsTaxes (page 11), used as both
 * group and description. The arrears routine touches only REST, RESTINI, UM and CANT.
 */
#include "register/assessment_other.h"

#include "register/page_definitions.h"

#include <array>
#include <string>

namespace kadrela::reg {

using base::Decimal;

namespace {

using namespace std::string_view_literals;
constexpr std::array kArrearsTaxes{"Vehicule lente"sv, "Taxa pe pasune"sv, "Concesionari"sv, "Iluminat"sv,
                                   "Salubritate"sv,    "PSI"sv,            "Paza"sv};

} // namespace

std::span<const std::string_view> otherArrearsTaxes() { return kArrearsTaxes; }

void assessOtherTaxes(const PageValues &page7, const AssessmentConstants &c, AssessmentRows &rows)
{
    const auto labels = otherTaxes();
    for (size_t n = 0; n < 6; ++n) {
        const Decimal quantity = page7.number("Alte" + std::to_string(n + 1));
        if (!quantity.isZero())
            rows.note(quantity.toString() + " x Alte" + std::to_string(n + 1) + " = " + c.other[n].toString()
                      + " lei = " + (c.other[n] * quantity).toString() + " lei");
        AssessmentRow &row = rows.write(labels[n], labels[n]);
        AssessmentRows::setAssessed(row, c.other[n] * quantity, "buc", quantity, Decimal(), Decimal());
    }
}

void writeOtherArrears(const PageValues &page11, AssessmentRows &rows)
{
    // "Vehicule lente" .. "Paza" are LIN5..LIN11.
    for (size_t n = 0; n < kArrearsTaxes.size(); ++n) {
        // Page 11 holds these arrears in fields LIN5..LIN11, rounded to whole lei.
        const Decimal arrears = Decimal::fromInt(base::Round(page11.number(Field{"LIN" + std::to_string(5 + n)})));
        if (!arrears.isZero())
            rows.note("Restanta preluata la initializare (pagina Restante): " + arrears.toString() + " lei");
        AssessmentRow &row = rows.write(kArrearsTaxes[n], kArrearsTaxes[n]);
        // REST moves by the change in RESTINI, so payments already deducted stay deducted. With
        // old REST 30, old RESTINI 50 and new arrears 80, REST becomes 60.
        row.rest = row.rest + arrears - row.restini;
        row.restini = arrears;
        row.um = " - ";
        // CANT is 1 only for positive arrears; zero or negative arrears leave it 0.
        row.cant = arrears > Decimal() ? Decimal::fromInt(1) : Decimal();
    }
}

} // namespace kadrela::reg
