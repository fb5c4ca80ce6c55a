#pragma once
// Our own tar reader: ustar, GNU and PAX headers over any byte stream. GNU
// long names and links and PAX extension headers are folded into the entry
// after them; every header's checksum is verified.

#include "archive/byte_reader.hpp"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace halvex {

struct TarEntry {
    char type = '0';  // the header's type flag
    std::uint64_t size = 0;
    std::string path;  // bytes, not checked for UTF-8
    // GNU tar's PAX sparse formats keep the type flag of a regular file and
    // mark the entry with "GNU.sparse." keys; its data is not the file's.
    bool gnu_sparse = false;
};

class TarReader {
public:
    explicit TarReader(std::unique_ptr<ByteReader> stream);
    ~TarReader();
    TarReader(TarReader&&) noexcept;
    TarReader& operator=(TarReader&&) noexcept;

    // The next entry, nullopt at the end of the archive; what is left of the
    // previous entry's data is skipped first.
    IoResult<std::optional<TarEntry>> next();
    // The current entry's data, exactly its size.
    ByteReader& data();

private:
    class DataReader;
    std::unique_ptr<ByteReader> stream_;
    std::unique_ptr<DataReader> data_;
    bool ended_ = false;
};

}  // namespace halvex
