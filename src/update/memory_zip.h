#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace kelvarin {

namespace detail {
// The archive bytes as the unzip reader's file functions see them.
struct ZipSource {
    std::string_view bytes;
    std::uint64_t position = 0;
};
}  // namespace detail

// One entry of a ZIP archive as stored, before any judgement of its name.
struct ZipEntry {
    std::string name;         // stored bytes, separators as written
    std::uint64_t size = 0;   // uncompressed size as declared
    bool directory = false;   // a folder entry
    bool regularFile = true;  // false for symbolic links and other specials
    std::optional<std::uint32_t>
        permissions;  // Unix permission bits, when the maker's tool kept them
};

// Reads a ZIP archive held in memory (the bytes must outlive the reader). Entries are
// visited in archive order.
class MemoryZip {
public:
    explicit MemoryZip(std::string_view bytes);
    ~MemoryZip();
    MemoryZip(const MemoryZip&) = delete;
    MemoryZip& operator=(const MemoryZip&) = delete;

    // False when the bytes are not a ZIP archive.
    bool IsOpen() const { return handle_ != nullptr; }

    // Moves to the first or next entry and describes it; nothing at the end or on a broken
    // directory. Error tells the two apart after the walk.
    std::optional<ZipEntry> First();
    std::optional<ZipEntry> Next();
    bool Error() const { return error_; }

    // Passes the current entry's data to sink in pieces; false when the data cannot be read
    // whole (damaged, encrypted, checksum mismatch) or sink returns false.
    bool ReadCurrent(const std::function<bool(const char* data, size_t size)>& sink);

private:
    std::optional<ZipEntry> Describe(int moveResult);

    detail::ZipSource source_;
    void* handle_ = nullptr;
    bool error_ = false;
    // Of the current entry: what its data must come to, and whether it is encrypted.
    std::uint64_t currentSize_ = 0;
    bool currentEncrypted_ = false;
};

}  // namespace kelvarin
