#pragma once
// A dBase record's first byte (its deletion mark) overwritten in place with the file's
// modification time kept: a mark that is neither ' ' nor '*' makes a full read of the
// table fail while its index files still match it, so a lookup that still answers has
// read only its own records.

#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>

namespace kadrela::testing {

// False when the file cannot be read or written so.
inline bool setRecordMark(const std::filesystem::path &table, uint32_t record, char mark)
{
    struct stat st {};
    if (::stat(table.c_str(), &st) != 0)
        return false;
    const int fd = ::open(table.c_str(), O_RDWR);
    if (fd < 0)
        return false;
    unsigned char header[12];
    bool done = ::pread(fd, header, sizeof header, 0) == static_cast<ssize_t>(sizeof header);
    if (done) {
        const off_t headerLength = header[8] | (header[9] << 8);
        const off_t recordLength = header[10] | (header[11] << 8);
        const struct timespec times[2] = {st.st_atim, st.st_mtim};
        done = ::pwrite(fd, &mark, 1, headerLength + static_cast<off_t>(record) * recordLength) == 1
            && ::futimens(fd, times) == 0;
    }
    ::close(fd);
    return done;
}

// The file's modification time moved a minute back, its bytes kept: another program's
// change as it stands once the clock has left it behind, when index files are written anew
// from the table (a change of the last seconds is not trusted to be the last of its tick).
inline bool settleModificationTime(const std::filesystem::path &table)
{
    struct timespec now {};
    ::clock_gettime(CLOCK_REALTIME, &now);
    now.tv_sec -= 60;
    const struct timespec times[2] = {now, now};
    return ::utimensat(AT_FDCWD, table.c_str(), times, 0) == 0;
}

} // namespace kadrela::testing
