/*
 * Reads a ZIP archive from memory by giving minizip a set of file functions that work on a byte
 * view and a position. The constructor opens the archive over source_, First and Next move
 * minizip's cursor, and Describe turns the entry under it into a ZipEntry, noting its size and
 * encryption flag. ReadCurrent relies on those notes, so it must follow a First or Next that
 * returned an entry.
 */
#include "update/memory_zip.h"

#include <sys/stat.h>
#include <unzip.h>

#include <algorithm>
#include <cstring>
#include <vector>

namespace kelvarin {

namespace {

// Hosts of the "version made by" field whose external attributes carry a Unix mode.
constexpr unsigned kHostUnix = 3;
constexpr unsigned kHostMac = 19;
constexpr unsigned long kDosDirectoryAttribute = 0x10;
constexpr size_t kMaxNameSize = 0xFFFF;

using Source = detail::ZipSource;

// The opaque pointer is the ZipSource itself and becomes the stream handed to the other functions.
voidpf OpenSource(voidpf opaque, const void*, int mode) {
    // Reading is all there is: a request to write finds nothing to open.
    if ((mode & ZLIB_FILEFUNC_MODE_READWRITEFILTER) != ZLIB_FILEFUNC_MODE_READ) {
        return nullptr;
    }
    return opaque;
}

uLong ReadSource(voidpf, voidpf stream, void* buffer, uLong size) {
    auto* source = static_cast<Source*>(stream);
    // The end of the bytes yields a short count or 0, as a file would; testing the position first
    // also keeps the subtraction below from wrapping.
    if (source->position >= source->bytes.size()) {
        return 0;
    }
    const std::uint64_t left = source->bytes.size() - source->position;
    const auto count = static_cast<size_t>(std::min<std::uint64_t>(size, left));
    std::memcpy(buffer, source->bytes.data() + source->position, count);
    source->position += count;
    return static_cast<uLong>(count);
}

uLong WriteSource(voidpf, voidpf, const void*, uLong) {
    return 0;
}

ZPOS64_T TellSource(voidpf, voidpf stream) {
    return static_cast<Source*>(stream)->position;
}

long SeekSource(voidpf, voidpf stream, ZPOS64_T offset, int origin) {
    auto* source = static_cast<Source*>(stream);
    const std::uint64_t size = source->bytes.size();
    std::uint64_t base = 0;
    switch (origin) {
        case ZLIB_FILEFUNC_SEEK_SET:
            base = 0;
            break;
        case ZLIB_FILEFUNC_SEEK_CUR:
            base = source->position;
            break;
        case ZLIB_FILEFUNC_SEEK_END:
            base = size;
            break;
        default:
            return -1;
    }
    // Written as a subtraction so that base + offset cannot overflow. With size 100 and base 90,
    // offset 10 lands on the end and is allowed, while 20 fails because 90 > 80. The offset is
    // unsigned, so no origin can seek backwards from its base.
    if (offset > size || base > size - offset) {
        return -1;
    }
    source->position = base + offset;
    return 0;
}

int CloseSource(voidpf, voidpf) {
    return 0;
}

int SourceError(voidpf, voidpf) {
    return 0;
}

}  // namespace

MemoryZip::MemoryZip(std::string_view bytes) {
    source_.bytes = bytes;
    source_.position = 0;
    zlib_filefunc64_def functions{};
    functions.zopen64_file = OpenSource;
    functions.zread_file = ReadSource;
    functions.zwrite_file = WriteSource;
    functions.ztell64_file = TellSource;
    functions.zseek64_file = SeekSource;
    functions.zclose_file = CloseSource;
    functions.zerror_file = SourceError;
    // minizip keeps this pointer, so source_ must stay at its address while handle_ is open; a
    // copied or moved reader would leave it pointing into the old object.
    functions.opaque = &source_;
    // The name is never looked at: the functions above read from memory.
    handle_ = unzOpen2_64("package", &functions);
}

MemoryZip::~MemoryZip() {
    if (handle_ != nullptr) {
        unzClose(handle_);
    }
}

std::optional<ZipEntry> MemoryZip::First() {
    if (handle_ == nullptr) {
        return std::nullopt;
    }
    return Describe(unzGoToFirstFile(handle_));
}

std::optional<ZipEntry> MemoryZip::Next() {
    if (handle_ == nullptr) {
        return std::nullopt;
    }
    return Describe(unzGoToNextFile(handle_));
}

// Shared by First and Next. The end of the list is a normal stop, while other failures set error_,
// which is not cleared again, so it can be asked after the walk.
std::optional<ZipEntry> MemoryZip::Describe(int moveResult) {
    if (moveResult == UNZ_END_OF_LIST_OF_FILE) {
        return std::nullopt;
    }
    if (moveResult != UNZ_OK) {
        error_ = true;
        return std::nullopt;
    }
    unz_file_info64 info{};
    // A ZIP name length is a 16-bit field, so the longest name fits, with one zero byte to spare.
    std::vector<char> name(kMaxNameSize + 1, '\0');
    if (unzGetCurrentFileInfo64(handle_, &info, name.data(), static_cast<uLong>(kMaxNameSize),
                                nullptr, 0, nullptr, 0) != UNZ_OK) {
        error_ = true;
        return std::nullopt;
    }
    ZipEntry entry;
    entry.name.assign(name.data(), std::min<size_t>(info.size_filename, kMaxNameSize));
    // A name with a 0 byte inside would be cut short by every file system call.
    if (entry.name.find('\0') != std::string::npos) {
        entry.name.resize(entry.name.find('\0'));
        // The shortened name is no longer the stored one, so the entry is marked as not regular.
        entry.regularFile = false;
    }
    entry.size = info.uncompressed_size;
    currentSize_ = info.uncompressed_size;
    currentEncrypted_ = (info.flag & 1) != 0;

    // The high byte of the version field names the host system, which decides how the attributes
    // are read.
    const unsigned host = static_cast<unsigned>(info.version >> 8) & 0xFF;
    const auto attributes = static_cast<std::uint32_t>(info.external_fa);
    // The Unix mode sits in the upper 16 bits: attributes 0x81A40000 give 0100644, a regular file
    // with permissions 0644.
    const std::uint32_t unixMode = attributes >> 16;
    const bool nameIsFolder =
        !entry.name.empty() && (entry.name.back() == '/' || entry.name.back() == '\\');
    if ((host == kHostUnix || host == kHostMac) && unixMode != 0) {
        const std::uint32_t type = unixMode & S_IFMT;
        if (type == S_IFDIR) {
            entry.directory = true;
        } else if (type != 0 && type != S_IFREG) {
            entry.regularFile = false;  // symbolic link, device, pipe or socket
        }
        if ((unixMode & 0777) != 0) {
            entry.permissions = unixMode & 0777;
        }
    } else if ((info.external_fa & kDosDirectoryAttribute) != 0) {
        entry.directory = true;
    }
    // A trailing separator makes the entry a folder even when its mode says regular file.
    entry.directory = entry.directory || nameIsFolder;
    return entry;
}

// The sink receives pieces before the size and checksum are known to be right, so after a false
// result the caller must discard what it was given.
bool MemoryZip::ReadCurrent(const std::function<bool(const char* data, size_t size)>& sink) {
    // There is no password to give, and a reader without one hands out scrambled bytes.
    if (handle_ == nullptr || currentEncrypted_ || unzOpenCurrentFile(handle_) != UNZ_OK) {
        return false;
    }
    std::vector<char> buffer(64 * 1024);
    std::uint64_t total = 0;
    bool ok = true;
    for (;;) {
        const int count =
            unzReadCurrentFile(handle_, buffer.data(), static_cast<unsigned>(buffer.size()));
        if (count < 0) {
            ok = false;
            break;
        }
        if (count == 0) {
            break;
        }
        total += static_cast<std::uint64_t>(count);
        // The total is tested before the sink is called, so data beyond the declared size is not
        // passed on.
        if (total > currentSize_ || !sink(buffer.data(), static_cast<size_t>(count))) {
            ok = false;
            break;
        }
    }
    // The reader checks the checksum only when the declared size was reached, so data that
    // ends early must be caught here.
    const int closed = unzCloseCurrentFile(handle_);
    return ok && closed == UNZ_OK && total == currentSize_;
}

}  // namespace kelvarin
