# sheetsmith_library(<name> [HEADLESS] [DEPS <targets>...] [TEST_DEPS <targets>...] [TEST_MAIN <target>])
#   One static library from the .cpp/.h/.ui files of the calling folder (not its tests/).
#   Includes are written from the tree's root: #include "core/Foo.h".
#   A dependency may name a library of a folder that does not exist yet: it is skipped until it does.
#   HEADLESS: the library and everything it depends on stay clear of Qt Widgets, and its files include
#   no header of a library that is not headless (checked at configure time, here and by
#   sheetsmith_check_layers); its tests start a QGuiApplication instead of a QApplication.
#   TEST_MAIN: the library that gives its tests their main(), in place of the one of its layer (a headless
#   library whose tests install the windows of the layer above).
function(sheetsmith_library name)
    cmake_parse_arguments(ARG "HEADLESS" "TEST_MAIN" "DEPS;TEST_DEPS" ${ARGN})
    file(GLOB sources CONFIGURE_DEPENDS
        ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp
        ${CMAKE_CURRENT_SOURCE_DIR}/*.h
        ${CMAKE_CURRENT_SOURCE_DIR}/*.ui
        ${CMAKE_CURRENT_SOURCE_DIR}/*.qrc)
    set_property(GLOBAL PROPERTY SHEETSMITH_DEPS_${name} "${ARG_DEPS}")
    set_property(GLOBAL APPEND PROPERTY SHEETSMITH_LIBRARIES ${name})
    file(RELATIVE_PATH folder ${PROJECT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR})
    set_property(GLOBAL PROPERTY SHEETSMITH_LIBRARY_IN_${folder} ${name})
    if(ARG_HEADLESS)
        set_property(GLOBAL APPEND PROPERTY SHEETSMITH_HEADLESS_LIBRARIES ${name})
        sheetsmith_check_headless(${name} "${ARG_DEPS}" "${name}")
    endif()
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
        sheetsmith_precompile(${name})
    else()
        add_library(${name} INTERFACE ${sources})
        target_include_directories(${name} INTERFACE ${PROJECT_SOURCE_DIR})
        target_link_libraries(${name} INTERFACE ${deps})
    endif()
    set(test_main)
    if(ARG_TEST_MAIN)
        set(test_main MAIN ${ARG_TEST_MAIN})
    endif()
    if(ARG_HEADLESS)
        sheetsmith_tests(${name} HEADLESS ${test_main} DEPS ${ARG_TEST_DEPS})
    else()
        sheetsmith_tests(${name} ${test_main} DEPS ${ARG_TEST_DEPS})
    endif()
endfunction()

# sheetsmith_check_headless(<name> <deps> <path>)
#   Fails the configuration when <deps>, or the declared dependencies of any Sheetsmith library among
#   them, name Qt6::Widgets (or a library that links it). Libraries not declared yet are checked again
#   by sheetsmith_check_layers once the whole tree is read.
function(sheetsmith_check_headless name deps path)
    set_property(GLOBAL PROPERTY SHEETSMITH_VISITED "")
    sheetsmith_walk_headless(${name} "${deps}" "${path}")
endfunction()

function(sheetsmith_walk_headless name deps path)
    foreach(dep IN LISTS deps)
        if(dep STREQUAL "Qt6::Widgets" OR dep STREQUAL "Qt::Widgets")
            message(FATAL_ERROR "${name} is a headless library but depends on Qt Widgets (${path} -> ${dep})")
        endif()
        get_property(visited GLOBAL PROPERTY SHEETSMITH_VISITED)
        if(dep IN_LIST visited)
            continue()
        endif()
        set_property(GLOBAL APPEND PROPERTY SHEETSMITH_VISITED ${dep})
        get_property(known GLOBAL PROPERTY SHEETSMITH_DEPS_${dep} SET)
        if(known)
            get_property(sub GLOBAL PROPERTY SHEETSMITH_DEPS_${dep})
            sheetsmith_walk_headless(${name} "${sub}" "${path} -> ${dep}")
        endif()
    endforeach()
endfunction()

# sheetsmith_target_links(<target> <out>)
#   What <target> links as CMake holds it (its interface, and its own links unless it is an interface
#   library), each entry stripped of a $<TARGET_NAME_IF_EXISTS:...> or $<LINK_ONLY:...> wrapper.
function(sheetsmith_target_links target out)
    get_target_property(type ${target} TYPE)
    get_target_property(links ${target} INTERFACE_LINK_LIBRARIES)
    if(NOT type STREQUAL "INTERFACE_LIBRARY")
        get_target_property(own ${target} LINK_LIBRARIES)
        list(APPEND links ${own})
    endif()
    set(stripped)
    foreach(link IN LISTS links)
        string(REGEX REPLACE "^\\$<(TARGET_NAME_IF_EXISTS|LINK_ONLY):(.*)>$" "\\2" link "${link}")
        list(APPEND stripped "${link}")
    endforeach()
    set(${out} ${stripped} PARENT_SCOPE)
endfunction()

# sheetsmith_walk_links(<name> <target> <path>)
#   Fails the configuration when <target> links Qt Widgets through its libraries as CMake holds them,
#   also those added by target_link_libraries after its declaration.
function(sheetsmith_walk_links name target path)
    sheetsmith_target_links(${target} links)
    foreach(link IN LISTS links)
        if(link STREQUAL "Qt6::Widgets" OR link STREQUAL "Qt::Widgets")
            message(FATAL_ERROR "${name} is a headless library but links Qt Widgets (${path} -> ${link})")
        endif()
        if(NOT TARGET ${link})
            continue()
        endif()
        get_target_property(imported ${link} IMPORTED)
        get_property(visited GLOBAL PROPERTY SHEETSMITH_VISITED)
        if(imported OR link IN_LIST visited)
            continue()
        endif()
        set_property(GLOBAL APPEND PROPERTY SHEETSMITH_VISITED ${link})
        sheetsmith_walk_links(${name} ${link} "${path} -> ${link}")
    endforeach()
endfunction()

# sheetsmith_check_cycles()
#   The project's libraries form no cycle: following what each one links (its DEPS and whatever
#   target_link_libraries added later), no library reaches itself again. Fails naming the first cycle
#   found ("a -> b -> a"). SHEETSMITH_TEMPORARY_CYCLE_ALLOWANCE, when set, lists libraries that may
#   still be cyclic among themselves: a cycle all of whose libraries it lists is let through.
function(sheetsmith_check_cycles)
    get_property(libraries GLOBAL PROPERTY SHEETSMITH_LIBRARIES)
    foreach(lib IN LISTS libraries)
        set_property(GLOBAL PROPERTY SHEETSMITH_CYCLE_STATE_${lib} "")
    endforeach()
    foreach(lib IN LISTS libraries)
        get_property(state GLOBAL PROPERTY SHEETSMITH_CYCLE_STATE_${lib})
        if(NOT state)
            sheetsmith_walk_cycles(${lib} "${lib}" "${libraries}")
        endif()
    endforeach()
endfunction()

# The project's libraries that <target> links directly.
function(sheetsmith_project_links target libraries out)
    sheetsmith_target_links(${target} links)
    set(found)
    foreach(link IN LISTS links)
        if(link IN_LIST libraries AND NOT link IN_LIST found)
            list(APPEND found ${link})
        endif()
    endforeach()
    set(${out} ${found} PARENT_SCOPE)
    set(${out}_owners ${owners} PARENT_SCOPE)
endfunction()

# Depth first from <lib>; <path> is the chain of libraries that led to it, itself last.
function(sheetsmith_walk_cycles lib path libraries)
    set_property(GLOBAL PROPERTY SHEETSMITH_CYCLE_STATE_${lib} open)
    sheetsmith_project_links(${lib} "${libraries}" links)
    foreach(link IN LISTS links)
        get_property(state GLOBAL PROPERTY SHEETSMITH_CYCLE_STATE_${link})
        if(state STREQUAL "open")
            list(FIND path ${link} at)
            list(SUBLIST path ${at} -1 cycle)
            set(allowed TRUE)
            foreach(member IN LISTS cycle)
                if(NOT member IN_LIST SHEETSMITH_TEMPORARY_CYCLE_ALLOWANCE)
                    set(allowed FALSE)
                endif()
            endforeach()
            if(NOT allowed)
                list(APPEND cycle ${link})
                list(JOIN cycle " -> " text)
                message(FATAL_ERROR "The libraries form a cycle: ${text}")
            endif()
        elseif(NOT state)
            sheetsmith_walk_cycles(${link} "${path};${link}" "${libraries}")
        endif()
    endforeach()
    set_property(GLOBAL PROPERTY SHEETSMITH_CYCLE_STATE_${lib} done)
endfunction()

# sheetsmith_check_layers()
#   Called once every folder is read. Each headless library is checked again against the complete
#   dependency lists (a sub-folder's library is declared before its parent folder's) and against what it
#   links, and its files may include neither a Qt Widgets header nor a header from the folder of a
#   library that is not headless.
#   Last, the libraries must form no cycle (sheetsmith_check_cycles).
function(sheetsmith_check_layers)
    get_property(headless GLOBAL PROPERTY SHEETSMITH_HEADLESS_LIBRARIES)
    set(widgets_headers)
    if(TARGET Qt6::Widgets)
        get_target_property(widgets_dirs Qt6::Widgets INTERFACE_INCLUDE_DIRECTORIES)
        foreach(dir IN LISTS widgets_dirs)
            if(dir MATCHES "/QtWidgets$")
                file(GLOB names RELATIVE ${dir} ${dir}/Q* ${dir}/q*.h)
                list(APPEND widgets_headers ${names})
            endif()
        endforeach()
    endif()
    foreach(name IN LISTS headless)
        get_property(deps GLOBAL PROPERTY SHEETSMITH_DEPS_${name})
        sheetsmith_check_headless(${name} "${deps}" "${name}")
        set_property(GLOBAL PROPERTY SHEETSMITH_VISITED ${name})
        sheetsmith_walk_links(${name} ${name} "${name}")
        # The library's own files, without those a folder keeps for its programs.
        get_target_property(files ${name} SOURCES)
        list(FILTER files INCLUDE REGEX "\\.(cpp|h)$")
        foreach(f IN LISTS files)
            file(RELATIVE_PATH rel ${PROJECT_SOURCE_DIR} ${f})
            file(STRINGS ${f} includes REGEX "^[ \t]*#[ \t]*include[ \t]*[\"<]")
            foreach(line IN LISTS includes)
                string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*[\"<]([^\">]*)[\">].*$" "\\1" header "${line}")
                string(REGEX REPLACE "^QtWidgets/" "" bare "${header}")
                if(bare IN_LIST widgets_headers)
                    message(FATAL_ERROR "${rel} is part of the headless library ${name} but includes the Qt Widgets header ${header}")
                endif()
                get_filename_component(header_folder "${header}" DIRECTORY)
                if(header_folder STREQUAL "")
                    continue()
                endif()
                get_property(owner GLOBAL PROPERTY SHEETSMITH_LIBRARY_IN_${header_folder})
                if(owner AND NOT owner IN_LIST headless)
                    message(FATAL_ERROR "${rel} is part of the headless library ${name} but includes ${header} of the library ${owner}, which is not headless")
                endif()
            endforeach()
        endforeach()
    endforeach()
    sheetsmith_check_cycles()
endfunction()

# sheetsmith_rule_files(<out> LIBRARIES <libraries>... [EXCEPT <files>...])
#   The .cpp and .h files of those libraries but the EXCEPT files, named from the tree's root, in <out>,
#   and the library of each in <out>_owners; a library not built in this tree is skipped.
function(sheetsmith_rule_files out)
    cmake_parse_arguments(ARG "" "" "LIBRARIES;EXCEPT" ${ARGN})
    set(found)
    set(owners)
    foreach(name IN LISTS ARG_LIBRARIES)
        if(NOT TARGET ${name})
            continue()
        endif()
        get_target_property(files ${name} SOURCES)
        list(FILTER files INCLUDE REGEX "\\.(cpp|h)$")
        foreach(f IN LISTS files)
            file(RELATIVE_PATH rel ${PROJECT_SOURCE_DIR} ${f})
            if(NOT rel IN_LIST ARG_EXCEPT)
                list(APPEND found ${rel})
                list(APPEND owners ${name})
            endif()
        endforeach()
    endforeach()
    set(${out} ${found} PARENT_SCOPE)
    set(${out}_owners ${owners} PARENT_SCOPE)
endfunction()

# sheetsmith_refuse_includes(<rule> LIBRARIES <libraries>... HEADERS <headers>... [EXCEPT <files>...])
#   No file of those libraries (but the EXCEPT files, named from the tree's root) may include one of the
#   headers; <rule> tells why in the message. Called once every folder is read; a library not built in
#   this tree is skipped.
function(sheetsmith_refuse_includes rule)
    cmake_parse_arguments(ARG "" "" "LIBRARIES;HEADERS;EXCEPT" ${ARGN})
    sheetsmith_rule_files(files LIBRARIES ${ARG_LIBRARIES} EXCEPT ${ARG_EXCEPT})
    foreach(name rel IN ZIP_LISTS files_owners files)
        file(STRINGS ${PROJECT_SOURCE_DIR}/${rel} includes REGEX "^[ \t]*#[ \t]*include[ \t]*\"")
        foreach(line IN LISTS includes)
            string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*\"([^\"]*)\".*$" "\\1" header "${line}")
            if(header IN_LIST ARG_HEADERS)
                message(FATAL_ERROR "${rel} is part of ${name}, where ${rule}, but includes ${header}")
            endif()
        endforeach()
    endforeach()
endfunction()

# sheetsmith_refuse_names(<rule> LIBRARIES <libraries>... NAMES <names>... [EXCEPT <files>...] [UNQUALIFIED])
#   No file of those libraries (but the EXCEPT files) may name one of the functions, called or declared:
#   a name followed by "(" outside a line comment; with UNQUALIFIED only the name alone or after a bare
#   "::". Called once every folder is read.
function(sheetsmith_refuse_names rule)
    cmake_parse_arguments(ARG "UNQUALIFIED" "" "LIBRARIES;NAMES;EXCEPT" ${ARGN})
    list(JOIN ARG_NAMES "|" alternatives)
    set(pattern "(^|[^A-Za-z0-9_])(${alternatives})[ \t]*\\(")
    set(group 2)
    if(ARG_UNQUALIFIED)
        # Only the name itself or "::name": another namespace's or class's name, or a member called on
        # an object, is another function.
        set(pattern "(^|[^A-Za-z0-9_:.>]|(^|[^A-Za-z0-9_:])::)(${alternatives})[ \t]*\\(")
        set(group 3)
    endif()
    sheetsmith_rule_files(files LIBRARIES ${ARG_LIBRARIES} EXCEPT ${ARG_EXCEPT})
    foreach(name rel IN ZIP_LISTS files_owners files)
        file(STRINGS ${PROJECT_SOURCE_DIR}/${rel} lines REGEX "${pattern}")
        foreach(line IN LISTS lines)
            string(REGEX REPLACE "//.*$" "" code "${line}")
            if(code MATCHES "${pattern}")
                message(FATAL_ERROR "${rel} is part of ${name}, where ${rule}, but names ${CMAKE_MATCH_${group}}")
            endif()
        endforeach()
    endforeach()
endfunction()

# sheetsmith_check_platform_includes()
#   platform/ stands below everything else: no file under it may include a header of the layers above.
function(sheetsmith_check_platform_includes)
    file(GLOB_RECURSE platform_files CONFIGURE_DEPENDS
        ${PROJECT_SOURCE_DIR}/platform/*.h ${PROJECT_SOURCE_DIR}/platform/*.cpp)
    foreach(f IN LISTS platform_files)
        file(STRINGS ${f} upward REGEX "^[ \t]*#[ \t]*include[ \t]*[\"<](core|calibration|cadlink|cadexchange|mainwindow|server|companions|cadsim)/")
        if(upward)
            file(RELATIVE_PATH rel ${PROJECT_SOURCE_DIR} ${f})
            list(GET upward 0 first)
            message(FATAL_ERROR "${rel} includes a header from a layer above platform/: ${first}")
        endif()
    endforeach()
endfunction()

# What the sanitizers of the test build are told in every test run.
set(SHEETSMITH_SANITIZER_ENVIRONMENT
    "ASAN_OPTIONS=detect_leaks=1:abort_on_error=0;LSAN_OPTIONS=suppressions=${PROJECT_SOURCE_DIR}/testdata/lsan.supp:print_suppressions=0;UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1")

# sheetsmith_tests(<library> [HEADLESS] [MAIN <target>] [DEPS <targets>...])
#   One GoogleTest executable <library>_tests from tests/*.cpp of the calling folder, when there is one.
function(sheetsmith_tests lib)
    cmake_parse_arguments(ARG "HEADLESS" "MAIN" "DEPS" ${ARGN})
    if(NOT SHEETSMITH_TESTS)
        return()
    endif()
    file(GLOB test_sources CONFIGURE_DEPENDS
        ${CMAKE_CURRENT_SOURCE_DIR}/tests/*.cpp
        ${CMAKE_CURRENT_SOURCE_DIR}/tests/*.h)
    if(NOT test_sources)
        return()
    endif()
    if(ARG_MAIN)
        set(test_main ${ARG_MAIN})
    elseif(ARG_HEADLESS)
        set(test_main testmain_gui)
    else()
        set(test_main testmain_widgets)
    endif()
    add_executable(${lib}_tests ${test_sources})
    target_link_libraries(${lib}_tests PRIVATE ${lib} testsupport ${test_main} ${ARG_DEPS}
        GTest::gtest GTest::gmock Qt6::Test)
    sheetsmith_precompile(${lib}_tests TESTS)
    target_compile_definitions(${lib}_tests PRIVATE
        SHEETSMITH_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
        SHEETSMITH_BINARY_DIR="${PROJECT_BINARY_DIR}")
    # Parameterised tests are named by their rows' names (or numbers), never by a dump of the parameter.
    gtest_discover_tests(${lib}_tests
        NO_PRETTY_VALUES
        DISCOVERY_MODE PRE_TEST
        DISCOVERY_TIMEOUT 60
        WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}
        PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen;${SHEETSMITH_SANITIZER_ENVIRONMENT}")
endfunction()

# sheetsmith_xvfb_test(<name> <test executable> <gtest filter> [TIMEOUT <s>] [ENVIRONMENT <var=value>...])
#   Runs the executable's tests of the filter again on a virtual X server, when xvfb-run is installed.
function(sheetsmith_xvfb_test name target filter)
    cmake_parse_arguments(ARG "" "TIMEOUT" "ENVIRONMENT" ${ARGN})
    find_program(XVFB_RUN xvfb-run)
    if(NOT XVFB_RUN)
        return()
    endif()
    if(NOT ARG_TIMEOUT)
        set(ARG_TIMEOUT 300)
    endif()
    add_test(NAME ${name}
        COMMAND ${XVFB_RUN} -a -s "-screen 0 1280x800x24 -nolisten tcp" $<TARGET_FILE:${target}> --gtest_filter=${filter})
    set_tests_properties(${name} PROPERTIES TIMEOUT ${ARG_TIMEOUT}
        ENVIRONMENT "${ARG_ENVIRONMENT};${SHEETSMITH_SANITIZER_ENVIRONMENT}")
endfunction()

# sheetsmith_links_alone(<library>)
#   The library links with nothing but what it declares: a program made of every object of the library
#   and of its declared dependencies, built with the rest, fails to link ("undefined reference") when one
#   of its files calls a function of a library that it does not link, such as one above it declared by hand.
function(sheetsmith_links_alone name)
    set(main ${CMAKE_CURRENT_BINARY_DIR}/${name}_links_alone.cpp)
    file(CONFIGURE OUTPUT ${main} CONTENT "int main() { return 0; }\n")
    add_executable(${name}_links_alone ${main})
    target_link_libraries(${name}_links_alone PRIVATE "$<LINK_LIBRARY:WHOLE_ARCHIVE,${name}>")
endfunction()
