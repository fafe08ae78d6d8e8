#pragma once
// A demonstration town: a data folder filled with a believable commune, so that the
// benchmarks, the tests and people trying the program have real data to work on. Several
// localities with their zones and ranks, the constants at plausible levels, natural and
// legal persons with land, houses, annexes, vehicles of every kind, other taxes and
// arrears taken over on page 11. The same seed always gives the same town.

#include <cstdint>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

namespace kadrela::reg {

struct DemoTown {
    std::vector<std::string> localities;
    int households = 0;
    int legalPersons = 0;
};

// Refused: the data folder already holds households (nothing is written then).
class DemoTownError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Creates the data folder and its missing tables when needed, stores the constants and
// switches, the localities (DefZone.dbf and Sate.lst), `households` households and their
// page rows. Engine errors propagate.
DemoTown buildDemoTown(const std::filesystem::path &dataDir, int households, uint32_t seed);

} // namespace kadrela::reg
