# The week's reusable run: the engine and the in-process sandbox on one virtual clock, and the
# figures read from the sandbox's statistics. Both the week benchmark and the engine tests use
# it, and either may be built without the other, so whichever comes first defines it.
include_guard(GLOBAL)

if(NOT TARGET kelvarin_script_clock)
    add_subdirectory(${PROJECT_SOURCE_DIR}/tests/support ${PROJECT_BINARY_DIR}/week-support)
endif()

add_library(kelvarin_week_run STATIC
    ${CMAKE_CURRENT_LIST_DIR}/play_run.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tally_view.cpp
    ${CMAKE_CURRENT_LIST_DIR}/week_figures.cpp)
target_include_directories(kelvarin_week_run PUBLIC ${CMAKE_CURRENT_LIST_DIR})
target_link_libraries(kelvarin_week_run
    PUBLIC kelvarin_core kelvarin_sandbox kelvarin_sandbox_game kelvarin_script_clock
           PkgConfig::JSONCPP)
kelvarin_warnings(kelvarin_week_run)
