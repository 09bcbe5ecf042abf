#pragma once

#include <string>

namespace kelvarin::sandbox {

// The update package the maker's site offers: a small ZIP archive of a few files, over
// 64 KiB in all so that a download takes many reads. The same bytes on every run.
std::string BuildDemoPackage();

}  // namespace kelvarin::sandbox
