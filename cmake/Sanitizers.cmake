# KELVARIN_SANITIZE=address builds everything with ASan+UBSan, =thread with TSan.
set(KELVARIN_SANITIZE "" CACHE STRING "Sanitizer build: empty, address or thread")

if(KELVARIN_SANITIZE STREQUAL "address")
    add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer
                        -fno-sanitize-recover=all)
    add_link_options(-fsanitize=address,undefined)
elseif(KELVARIN_SANITIZE STREQUAL "thread")
    add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
    add_link_options(-fsanitize=thread)
elseif(NOT KELVARIN_SANITIZE STREQUAL "")
    message(FATAL_ERROR "KELVARIN_SANITIZE must be empty, address or thread")
endif()
