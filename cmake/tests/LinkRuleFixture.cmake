# What each fixture of the CAD link's include rules runs: its one library folder (FIXTURE_LIBRARY_FOLDER),
# then the rules, which must refuse it.
set(SHEETSMITH_TESTS OFF)
include(${SHEETSMITH_CMAKE_DIR}/Sheetsmith.cmake)
include(${SHEETSMITH_CMAKE_DIR}/LinkRules.cmake)
add_subdirectory(${FIXTURE_LIBRARY_FOLDER})
sheetsmith_check_link_rules()
