#pragma once
// The vehicle details kept beside page 5: any number of described vehicles per household in
// AutoDet.dbf (file number, type, make, capacity, serial numbers, remarks). They describe
// the vehicles only; the assessment does not read them.

#include "engine/result_set.h"
#include "storage/interaction.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace kadrela::reg {

// "Autoturisme", "Alte autovehicule", "Remorci", "Tractoare", "Autobuze".
std::span<const std::string_view> vehicleTypes();
// "* nespecificata *" followed by the makes offered, in the order offered.
std::span<const std::string_view> vehicleMakes();

// The columns of page 5's grid (DetGrid) and of the read-only list "Detalii Auto": the
// field shown and its heading, in column order.
struct VehicleDetailColumn {
    std::string_view field;
    std::string_view heading;
};
std::span<const VehicleDetailColumn> pageGridColumns();
std::span<const VehicleDetailColumn> readOnlyListColumns();

// The dialog "Detalii Auto", one member per field as it shows it.
struct VehicleDetailForm {
    std::string heading = "Adauga Detalii"; // or "Modificare date"
    std::string nrDos = "0";                // "Numar Dosar"
    std::string tipAuto = "Autoturisme";    // "Tip Auto"
    std::string marca = "* nespecificata *"; // "Marca"
    std::string capacit = "0";              // "Capacitate", cmc
    std::string serie;                      // "Serie Caroserie"
    std::string serieM;                     // "Serie Motor"
    std::string obs;                        // "Observatii"
};

// "Memoreaza" of the dialog: the capacity rewritten as a plain number and refused under 10
// cmc ("Capacitate incorecta!" at "Capacitate"); the file number, serial numbers and remarks
// squeezed. True when the dialog is accepted.
bool acceptVehicleDetailForm(VehicleDetailForm &form, storage::Interaction &ui);

// The list of page 5 ("DetGrid") with its add, modify and delete.
class VehicleDetails {
public:
    VehicleDetails(std::filesystem::path dataDir, storage::Interaction &ui);

    // Restricts the list to the household (filter "IDGOS=" + identifier); until a
    // household's page 5 is loaded the list shows none (IDGOS=-500).
    void showHousehold(int64_t idgos);
    std::optional<int64_t> household() const { return m_household; }

    engine::ResultSet &list() { return m_list; }
    const engine::ResultSet &list() const { return m_list; }

    // Add: the dialog is accepted by acceptVehicleDetailForm; then the row is inserted with
    // a new IDDETA and the list moves to it. Returns the new IDDETA, nullopt when refused.
    std::optional<int64_t> add(VehicleDetailForm &form);

    // Modify: the dialog filled from the current row, or nullopt with "Nu aveti ce
    // modifica!" at the grid when the list is empty.
    std::optional<VehicleDetailForm> prepareModify();
    // Stores the accepted dialog into the current row and moves back to it.
    bool modify(VehicleDetailForm &form);

    // Delete the current row after "Doriti sa stergeti detaliul din tabel?"; the list moves
    // to its last row. "Nu aveti ce sterge!" at the grid when the list is empty.
    bool remove();

private:
    void reopen();
    bool moveTo(int64_t iddeta);

    std::filesystem::path m_dataDir;
    storage::Interaction &m_ui;
    engine::ResultSet m_list;
    std::optional<int64_t> m_household;
};

// The read-only list "Detalii Auto" opened for a household from the collections window.
engine::ResultSet householdVehicleDetails(const std::filesystem::path &dataDir, int64_t idgos);

} // namespace kadrela::reg
