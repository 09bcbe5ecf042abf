/*
 * Writes ZIP archives in memory. Adding an entry computes its checksum and compressed data at once
 * and queues it. Finish then walks the queue in order, building the local entries and the central
 * directory side by side, and joins them with an end record. It leaves the queue alone, so it can
 * be called again after more entries. Sizes and offsets must fit 32 bits, and name lengths and the
 * entry count 16, as no ZIP64 records are written.
 */
#include "maker/zip_writer.h"

#include <zlib.h>

#include <stdexcept>

namespace kelvarin::sandbox {

namespace {

constexpr std::uint16_t kVersion = 20;  // 2.0: deflate and folders
constexpr std::uint16_t kHostUnix = 3;
constexpr std::uint16_t kMethodStored = 0;
constexpr std::uint16_t kMethodDeflated = 8;
// 2020-01-01 00:00 in DOS form, so that the same input always gives the same bytes.
constexpr std::uint16_t kDosTime = 0;
// The year since 1980 starts at bit 9, the month at bit 5 and the day at bit 0: 20480 + 32 + 1 =
// 20513.
constexpr std::uint16_t kDosDate = ((2020 - 1980) << 9) | (1 << 5) | 1;

// Low byte first, as ZIP requires, whatever the machine's own byte order. Bits above the sixteenth
// are dropped.
void Put16(std::string& out, std::uint32_t value) {
    out += static_cast<char>(value & 0xFF);
    out += static_cast<char>((value >> 8) & 0xFF);
}

void Put32(std::string& out, std::uint32_t value) {
    Put16(out, value & 0xFFFF);
    Put16(out, value >> 16);
}

std::string RawDeflate(const std::string& data) {
    z_stream stream{};
    // Negative window bits ask for raw deflate without the zlib header and checksum, which is what
    // a ZIP entry holds.
    if (deflateInit2(&stream, Z_BEST_COMPRESSION, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) !=
        Z_OK) {
        throw std::runtime_error("deflateInit2 failed");
    }
    // deflateBound gives the worst-case size, so a single deflate call with Z_FINISH has room to
    // complete.
    std::string out(deflateBound(&stream, static_cast<uLong>(data.size())), '\0');
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    stream.avail_in = static_cast<uInt>(data.size());
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = static_cast<uInt>(out.size());
    const int result = deflate(&stream, Z_FINISH);
    // The size is read and the stream released before the result is checked, so the exception
    // below does not leak zlib's memory.
    out.resize(stream.total_out);
    deflateEnd(&stream);
    if (result != Z_STREAM_END) {
        throw std::runtime_error("deflate failed");
    }
    return out;
}

std::uint32_t Crc(const std::string& data) {
    return static_cast<std::uint32_t>(
        crc32(0, reinterpret_cast<const Bytef*>(data.data()), static_cast<uInt>(data.size())));
}

}  // namespace

void ZipWriter::AddFile(const std::string& name, const std::string& data, std::uint32_t unixMode,
                        bool deflate) {
    Item item;
    item.name = name;
    // The checksum and size describe the original data, even when the stored bytes are deflated.
    item.crc = Crc(data);
    item.size = data.size();
    item.deflated = deflate;
    item.stored = deflate ? RawDeflate(data) : data;
    // A mode of 0 means no Unix permissions are recorded, and the entry is not marked as made on
    // Unix.
    item.madeOnUnix = unixMode != 0;
    item.externalAttributes = unixMode << 16;
    items_.push_back(std::move(item));
}

// The name is kept as given, so the caller must end it with the slash that marks a folder in a
// ZIP.
void ZipWriter::AddFolder(const std::string& name) {
    Item item;
    item.name = name;
    item.madeOnUnix = true;
    // The high half is the Unix mode, a directory with rwxr-xr-x. 0x10 is the DOS directory flag,
    // for readers that ignore the Unix half.
    item.externalAttributes = (040755u << 16) | 0x10;
    items_.push_back(std::move(item));
}

void ZipWriter::AddSymlink(const std::string& name, const std::string& linkTarget) {
    // As Unix packers store links: the target text as the data, the type in the mode.
    AddFile(name, linkTarget, 0120777, false);
}

std::string ZipWriter::Finish() const {
    std::string out;
    std::string directory;
    for (const Item& item : items_) {
        // Taken before anything is written for this entry, so it points at the local header. For
        // the first entry it is 0.
        const auto offset = static_cast<std::uint32_t>(out.size());
        const std::uint16_t method = item.deflated ? kMethodDeflated : kMethodStored;
        const auto storedSize = static_cast<std::uint32_t>(item.stored.size());
        const auto size = static_cast<std::uint32_t>(item.size);
        const auto nameSize = static_cast<std::uint32_t>(item.name.size());

        Put32(out, 0x04034b50);
        Put16(out, kVersion);
        Put16(out, 0);  // flags
        Put16(out, method);
        Put16(out, kDosTime);
        Put16(out, kDosDate);
        Put32(out, item.crc);
        Put32(out, storedSize);
        Put32(out, size);
        Put16(out, nameSize);
        Put16(out, 0);  // extra field
        out += item.name;
        out += item.stored;

        Put32(directory, 0x02014b50);
        // The high byte names the system, which tells readers to take the upper half of the
        // external attributes as a Unix mode.
        Put16(directory, item.madeOnUnix ? (kHostUnix << 8) | kVersion : kVersion);
        Put16(directory, kVersion);
        Put16(directory, 0);
        Put16(directory, method);
        Put16(directory, kDosTime);
        Put16(directory, kDosDate);
        Put32(directory, item.crc);
        Put32(directory, storedSize);
        Put32(directory, size);
        Put16(directory, nameSize);
        Put16(directory, 0);  // extra field
        Put16(directory, 0);  // comment
        Put16(directory, 0);  // disk
        Put16(directory, 0);  // internal attributes
        Put32(directory, item.externalAttributes);
        Put32(directory, offset);
        directory += item.name;
    }
    // Must be read before the directory is appended, as it records where the directory starts.
    const auto directoryOffset = static_cast<std::uint32_t>(out.size());
    out += directory;
    Put32(out, 0x06054b50);
    Put16(out, 0);
    Put16(out, 0);
    // The count is written twice, for this disk and for the whole archive, which are equal in a
    // single-part archive.
    Put16(out, static_cast<std::uint32_t>(items_.size()));
    Put16(out, static_cast<std::uint32_t>(items_.size()));
    Put32(out, static_cast<std::uint32_t>(directory.size()));
    Put32(out, directoryOffset);
    Put16(out, 0);  // comment
    return out;
}

}  // namespace kelvarin::sandbox
