#include "storage/backup_swap.h"

#include "base/ascii_case.h"
#include "storage/backup.h"
#include "storage/backup_archive.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <system_error>

namespace kadrela::storage {

namespace fs = std::filesystem;

namespace {

constexpr const char *MarkerName = ".kdr-restore";
constexpr const char *NewName = ".kdr-restore-new";
constexpr const char *OldName = ".kdr-restore-old";
constexpr const char *MarkerTitle = "kadrela restore";

struct Places {
    fs::path app, data, dataNew, dataOld, appNew, appOld, marker;
    explicit Places(const fs::path &application)
        : app(application), data(application / "Data"), dataNew(data / NewName), dataOld(data / OldName),
          appNew(application / NewName), appOld(application / OldName), marker(data / MarkerName)
    {
    }
    bool inData(const fs::path &entry) const { return entry.begin()->string() == "Data"; }
    // Where an entry waits before it is placed, and where it goes.
    fs::path staged(const fs::path &entry) const { return inData(entry) ? dataNew / entry : appNew / entry; }
    fs::path destination(const fs::path &entry) const { return app / entry; }
};

bool ours(const std::string &name) { return name.rfind(MarkerName, 0) == 0; }

// "Data/<file>", or a template or settings file directly in the application folder.
bool allowedEntry(const fs::path &entry)
{
    const auto parts = std::distance(entry.begin(), entry.end());
    const std::string name = entry.filename().string();
    if (name.empty() || ours(name))
        return false;
    if (parts == 2)
        return entry.begin()->string() == "Data";
    if (parts != 1 || name == "Data")
        return false;
    const std::string ext = base::lowerAscii(entry.extension().string());
    return ext == ".xls" || ext == ".ini" || ext == ".set";
}

[[noreturn]] void failed(const std::string &what, const std::error_code &ec)
{
    throw ArchiveError("Restaurarea nu s-a putut face: " + what + " (" + ec.message() + "); datele existente au fost pastrate");
}

// A kill point for the crash tests: with KADRELA_CRASH_IN_RESTORE=N the process ends with
// _exit(86) after the Nth step of a swap (a marker written, a file moved). Read at every
// step, so that a test's child process can set it.
void swapStepDone()
{
    static long steps = 0;
    const char *v = std::getenv("KADRELA_CRASH_IN_RESTORE");
    if (v && *v && ++steps >= std::atol(v))
        ::_exit(86);
}

// Makes a rename or a new file durable before the next step relies on it.
void syncPath(const fs::path &p)
{
    const int fd = ::open(p.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

void writeMarker(const Places &at, const char *phase, const std::vector<fs::path> &entries)
{
    const fs::path temporary = at.marker.string() + ".tmp";
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out << MarkerTitle << "\nphase " << phase << "\n";
        for (const auto &e : entries)
            out << "entry " << e.generic_string() << "\n";
        out.close();
        if (!out)
            failed("semnul de restaurare " + at.marker.string() + " nu poate fi scris",
                   std::error_code(errno ? errno : EIO, std::generic_category()));
    }
    syncPath(temporary);
    std::error_code ec;
    fs::rename(temporary, at.marker, ec);
    if (ec)
        failed("semnul de restaurare " + at.marker.string() + " nu poate fi scris", ec);
    syncPath(at.data);
}

struct Marker {
    std::string phase;
    std::vector<fs::path> entries;
};

Marker readMarker(const Places &at)
{
    std::ifstream in(at.marker, std::ios::binary);
    std::string line;
    if (!std::getline(in, line) || line != MarkerTitle)
        throw ArchiveError("Semnul de restaurare " + at.marker.string() + " este deteriorat; verificati folderul de date");
    Marker m;
    while (std::getline(in, line)) {
        if (line.rfind("phase ", 0) == 0) {
            m.phase = line.substr(6);
        } else if (line.rfind("entry ", 0) == 0) {
            const fs::path entry = fs::path(line.substr(6)).lexically_normal();
            if (!allowedEntry(entry))
                throw ArchiveError("Semnul de restaurare " + at.marker.string() + " este deteriorat; verificati folderul de date");
            m.entries.push_back(entry);
        }
    }
    if (m.phase != "aside" && m.phase != "place")
        throw ArchiveError("Semnul de restaurare " + at.marker.string() + " este deteriorat; verificati folderul de date");
    return m;
}

// A rename where one filesystem is certain; a copy where the two folders may lie on
// different ones (the application folder's entries are unpacked inside the data folder).
void moveAcross(const fs::path &from, const fs::path &to)
{
    std::error_code ec;
    fs::rename(from, to, ec);
    if (ec == std::errc::cross_device_link) {
        ec.clear();
        fs::copy_file(from, to, fs::copy_options::overwrite_existing, ec);
        if (!ec)
            fs::remove(from, ec);
    }
    if (ec)
        failed(from.string() + " nu poate fi mutat in " + to.string(), ec);
}

void removeLeftovers(const Places &at)
{
    std::error_code ec;
    for (const auto &p : {at.dataNew, at.appNew, at.dataOld, at.appOld})
        fs::remove_all(p, ec);
    fs::remove(at.marker.string() + ".tmp", ec);
}

// Puts back what the marker's swap changed: placed entries go, the files set aside return.
void undo(const Places &at, const std::vector<fs::path> &entries)
{
    std::error_code ec;
    for (const auto &entry : entries) {
        if (!fs::exists(at.staged(entry), ec) && fs::is_regular_file(at.destination(entry), ec)) {
            fs::remove(at.destination(entry), ec);
            if (ec)
                failed(at.destination(entry).string() + " nu poate fi sters", ec);
        }
    }
    for (const auto &[aside, home] : {std::pair{at.dataOld, at.data}, std::pair{at.appOld, at.app}}) {
        if (!fs::is_directory(aside, ec))
            continue;
        for (const auto &file : fs::directory_iterator(aside)) {
            fs::rename(file.path(), home / file.path().filename(), ec);
            if (ec)
                failed(file.path().string() + " nu poate fi pus inapoi", ec);
        }
    }
    syncPath(at.data);
    syncPath(at.app);
}

} // namespace

fs::path restoreStagingFolder(const fs::path &applicationFolder) { return Places(applicationFolder).dataNew; }

InterruptedRestore finishInterruptedRestore(const fs::path &applicationFolder)
{
    const Places at(applicationFolder);
    std::error_code ec;
    if (!fs::exists(at.marker, ec)) {
        // Without a marker nothing was moved yet, or everything was: the work folders
        // hold an unpacked archive never used, or the old files of a finished swap.
        removeLeftovers(at);
        return InterruptedRestore::None;
    }
    const Marker m = readMarker(at);
    const bool allPlaced = m.phase == "place" && std::none_of(m.entries.begin(), m.entries.end(), [&](const fs::path &e) {
                               std::error_code x;
                               return fs::exists(at.staged(e), x);
                           });
    if (!allPlaced)
        undo(at, m.entries);
    fs::remove(at.marker, ec);
    if (ec)
        failed("semnul de restaurare " + at.marker.string() + " nu poate fi sters", ec);
    syncPath(at.data);
    removeLeftovers(at);
    return allPlaced ? InterruptedRestore::Completed : InterruptedRestore::Undone;
}

void swapInRestore(const fs::path &applicationFolder, const std::vector<fs::path> &entries)
{
    const Places at(applicationFolder);
    for (const auto &entry : entries)
        if (!allowedEntry(entry)) {
            removeLeftovers(at);
            throw ArchiveError("Arhiva aduce fisierul " + entry.generic_string()
                               + ", pe care restaurarea nu il scrie: in afara folderului Data se restaureaza doar "
                                 "sabloanele (.xls) si setarile (.ini, .set) din folderul programului");
        }
    std::error_code ec;
    try {
        // The application folder's entries wait on its own filesystem.
        for (const auto &entry : entries)
            if (!at.inData(entry)) {
                fs::create_directories(at.appNew);
                moveAcross(at.dataNew / entry, at.appNew / entry);
                swapStepDone();
            }
        writeMarker(at, "aside", entries);
        swapStepDone();
        fs::create_directories(at.dataOld);
        fs::create_directories(at.appOld);
        for (const auto &file : fs::directory_iterator(at.data)) {
            const std::string name = file.path().filename().string();
            if (ours(name) || !file.is_regular_file())
                continue;
            fs::rename(file.path(), at.dataOld / name);
            swapStepDone();
        }
        for (const auto &entry : entries)
            if (!at.inData(entry) && fs::exists(at.destination(entry))) {
                fs::rename(at.destination(entry), at.appOld / entry.filename());
                swapStepDone();
            }
        syncPath(at.data);
        writeMarker(at, "place", entries);
        swapStepDone();
        for (const auto &entry : entries) {
            const fs::path destination = at.destination(entry);
            if (fs::is_directory(destination))
                throw ArchiveError("Fisierul " + destination.string() + " nu poate fi inlocuit: este un folder");
            fs::rename(at.staged(entry), destination);
            swapStepDone();
        }
        syncPath(at.data);
        syncPath(at.app);
    } catch (const std::exception &e) {
        try {
            if (fs::exists(at.marker, ec)) {
                undo(at, readMarker(at).entries);
                fs::remove(at.marker, ec);
            }
            removeLeftovers(at);
        } catch (const std::exception &) {
            // The marker stays: the next start-up tries again before it touches anything.
        }
        if (const auto *fe = dynamic_cast<const fs::filesystem_error *>(&e))
            failed(fe->path1().string(), fe->code());
        throw;
    }
    // Done: from here on the marker's absence says the new files are the data folder.
    fs::remove(at.marker, ec);
    syncPath(at.data);
    swapStepDone();
    removeLeftovers(at);
}

} // namespace kadrela::storage
