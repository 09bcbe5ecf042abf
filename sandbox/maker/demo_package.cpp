/*
 * Builds the demo ZIP in memory from fixed texts, folder entries and generated bytes. Nothing here
 * reads a clock or a random source.
 */
#include "maker/demo_package.h"

#include <cstdint>
#include <string>

#include "maker/zip_writer.h"

namespace kelvarin::sandbox {

namespace {

// Bytes that do not compress, so the archive stays as large as its content.
std::string NoiseBytes(size_t size, std::uint32_t seed) {
    std::string out(size, '\0');
    std::uint32_t state = seed;
    for (char& c : out) {
        // Unsigned arithmetic wraps at 32 bits, so a seed gives the same bytes on every platform.
        state = state * 1664525u + 1013904223u;
        // The top byte is used because the low bits of such a generator repeat after short
        // periods.
        c = static_cast<char>(state >> 24);
    }
    return out;
}

}  // namespace

std::string BuildDemoPackage() {
    ZipWriter zip;
    zip.AddFile(std::string("kelvarin-") + KELVARIN_OFFERED_RELEASE + ".txt",
                "Kelvarin " KELVARIN_OFFERED_RELEASE
                "（沙盒演示更新包）\n"
                "这个更新包只用于演示自动更新：它不含任何程序文件。\n");
    zip.AddFolder("share/");
    zip.AddFolder("share/kelvarin/");
    zip.AddFile("share/kelvarin/demo-data.bin", NoiseBytes(80 * 1024, 17), ZipWriter::kFileMode,
                false);
    zip.AddFile("share/kelvarin/demo-tool.sh",
                "#!/bin/sh\necho kelvarin " KELVARIN_OFFERED_RELEASE "\n", ZipWriter::kProgramMode);
    return zip.Finish();
}

}  // namespace kelvarin::sandbox
