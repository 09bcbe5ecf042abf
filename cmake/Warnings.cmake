# Every target of ours builds with the same strict warnings; CI turns them into errors.
option(KELVARIN_WERROR "Treat compiler warnings as errors" ON)

function(kelvarin_warnings target)
    target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic -Wshadow
                                             -Wnon-virtual-dtor -Wold-style-cast -Wcast-align
                                             -Wunused -Woverloaded-virtual -Wconversion
                                             -Wdouble-promotion -Wformat=2 -Wimplicit-fallthrough)
    if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
        # GCC 12 reports impossible overlaps inside std::string concatenation once inlined at
        # -O2/-O3 (a known false positive of the compiler), so the check says nothing there.
        target_compile_options(${target} PRIVATE -Wno-restrict)
    endif()
    if(KELVARIN_WERROR)
        target_compile_options(${target} PRIVATE -Werror)
    endif()
endfunction()
