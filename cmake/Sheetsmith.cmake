# sheetsmith_library(<name> [DEPS <targets>...])
#   One static library from the .cpp/.h/.ui files of the calling folder (not its tests/).
#   Includes are written from the tree's root: #include "core/Foo.h".
#   A dependency may name a library of a folder that does not exist yet: it is skipped until it does.
function(sheetsmith_library name)
    cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
    file(GLOB sources CONFIGURE_DEPENDS
        ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp
        ${CMAKE_CURRENT_SOURCE_DIR}/*.h
        ${CMAKE_CURRENT_SOURCE_DIR}/*.ui
        ${CMAKE_CURRENT_SOURCE_DIR}/*.qrc)
    set(deps)
    foreach(dep IN LISTS ARG_DEPS)
        if(dep MATCHES "::")
            list(APPEND deps ${dep})
        else()
            list(APPEND deps $<TARGET_NAME_IF_EXISTS:${dep}>)
        endif()
    endforeach()
    set(cpp_sources ${sources})
    list(FILTER cpp_sources INCLUDE REGEX "\\.cpp$")
    if(cpp_sources)
        add_library(${name} STATIC ${sources})
        target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
        target_link_libraries(${name} PUBLIC ${deps})
    else()
        add_library(${name} INTERFACE ${sources})
        target_include_directories(${name} INTERFACE ${PROJECT_SOURCE_DIR})
        target_link_libraries(${name} INTERFACE ${deps})
    endif()
    sheetsmith_tests(${name})
endfunction()

# sheetsmith_tests(<library> [DEPS <targets>...])
#   One GoogleTest executable <library>_tests from tests/*.cpp of the calling folder, when there is one.
function(sheetsmith_tests lib)
    cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
    if(NOT SHEETSMITH_TESTS)
        return()
    endif()
    file(GLOB test_sources CONFIGURE_DEPENDS
        ${CMAKE_CURRENT_SOURCE_DIR}/tests/*.cpp
        ${CMAKE_CURRENT_SOURCE_DIR}/tests/*.h)
    if(NOT test_sources)
        return()
    endif()
    add_executable(${lib}_tests ${test_sources})
    target_link_libraries(${lib}_tests PRIVATE ${lib} testsupport ${ARG_DEPS} GTest::gtest GTest::gmock Qt6::Test)
    target_compile_definitions(${lib}_tests PRIVATE
        SHEETSMITH_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
        SHEETSMITH_BINARY_DIR="${PROJECT_BINARY_DIR}")
    gtest_discover_tests(${lib}_tests
        DISCOVERY_MODE PRE_TEST
        DISCOVERY_TIMEOUT 60
        WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}
        PROPERTIES ENVIRONMENT
            "QT_QPA_PLATFORM=offscreen;ASAN_OPTIONS=detect_leaks=1:abort_on_error=0;LSAN_OPTIONS=suppressions=${PROJECT_SOURCE_DIR}/testdata/lsan.supp:print_suppressions=0;UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1")
endfunction()
