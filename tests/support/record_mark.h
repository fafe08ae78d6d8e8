#pragma once
// A dBase record's first byte (its deletion mark) overwritten in place with the file's
// modification time kept: a mark that is neither ' ' nor '*' makes a full read of the
// table fail while its index files still match it, so a lookup that still answers has
// read only its own records.

#include <fcntl.h>
#include <sys/stat.h>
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

} // namespace kadrela::testing
