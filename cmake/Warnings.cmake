# Every target of ours builds with the same strict warnings; CI turns them into errors.
option(KELVARIN_WERROR "Treat compiler warnings as errors" ON)

function(kelvarin_warnings target)
    target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic -Wshadow
                                             -Wnon-virtual-dtor -Wold-style-cast -Wcast-align
                                             -Wunused -Woverloaded-virtual -Wconversion
                                             -Wdouble-promotion -Wformat=2 -Wimplicit-fallthrough)
    if(KELVARIN_WERROR)
        target_compile_options(${target} PRIVATE -Werror)
    endif()
endfunction()
