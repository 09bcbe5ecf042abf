#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kelvarin::sandbox {

// Builds a ZIP archive in memory: stored or deflated entries, Unix modes in the external
// attributes, and any entry name at all (the tests need names no packer would write).
class ZipWriter {
public:
    static constexpr std::uint32_t kFileMode = 0100644;
    static constexpr std::uint32_t kProgramMode = 0100755;

    // unixMode 0 writes the entry as made on a system without Unix modes.
    void AddFile(const std::string& name, const std::string& data,
                 std::uint32_t unixMode = kFileMode, bool deflate = true);
    void AddFolder(const std::string& name);  // name should end with "/"
    void AddSymlink(const std::string& name, const std::string& linkTarget);

    // The finished archive; the writer can go on adding and finish again.
    std::string Finish() const;

private:
    struct Item {
        std::string name;
        std::string stored;  // the bytes as written, deflated or not
        std::uint32_t crc = 0;
        std::uint64_t size = 0;
        bool deflated = false;
        std::uint32_t externalAttributes = 0;
        bool madeOnUnix = false;
    };
    std::vector<Item> items_;
};

}  // namespace kelvarin::sandbox
