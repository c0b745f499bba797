# Precompiled headers: the outside headers that most files include (the standard library, Qt, GoogleTest),
# compiled once for each kind of target and shared by every target of that kind. A kind holds only what
# its targets may include, and is defined as they are: Qt Widgets for the targets that link it, GoogleTest
# for the tests and their support.
#   headless, widgets                  libraries and programs without Qt Widgets, and with it
#   headless_tests, widgets_tests      tests without Qt Widgets, and with it
# CMAKE_DISABLE_PRECOMPILE_HEADERS=ON builds without them.

set(SHEETSMITH_PCH_STD
    <algorithm> <array> <chrono> <cmath> <cstdint> <cstdio> <cstring> <filesystem> <functional> <map>
    <memory> <mutex> <optional> <set> <sstream> <stdexcept> <string> <utility> <vector>)
set(SHEETSMITH_PCH_QT_CORE
    <QByteArray> <QCoreApplication> <QDateTime> <QDir> <QEventLoop> <QFile> <QFileInfo> <QHash> <QList> <QMap>
    <QObject> <QRegularExpression> <QString> <QStringList> <QTemporaryDir> <QTextStream> <QTimer> <QUuid>
    <QVariant>)
set(SHEETSMITH_PCH_QT_WIDGETS
    <QImage> <QWidget> <QApplication> <QDialog> <QMainWindow> <QAction> <QCheckBox> <QComboBox> <QLabel>
    <QLineEdit> <QPushButton> <QToolButton>)
set(SHEETSMITH_PCH_TESTS <gtest/gtest.h>)

# sheetsmith_precompiled_headers()
#   Makes the kinds' precompiled headers, each in a target of its own (sheetsmith_pch_<kind>) that links
#   what the kind's headers need; its compile options are the tree's, as for every target that uses it.
function(sheetsmith_precompiled_headers)
    if(CMAKE_DISABLE_PRECOMPILE_HEADERS)
        return()
    endif()
    set(source ${PROJECT_BINARY_DIR}/precompiled/Precompiled.cpp)
    file(CONFIGURE OUTPUT ${source} CONTENT "// The translation unit that builds a kind's precompiled header.\n")
    foreach(kind headless widgets headless_tests widgets_tests)
        set(headers ${SHEETSMITH_PCH_STD} ${SHEETSMITH_PCH_QT_CORE})
        set(links Qt6::Core)
        if(kind MATCHES "^widgets")
            list(APPEND headers ${SHEETSMITH_PCH_QT_WIDGETS})
            list(APPEND links Qt6::Gui Qt6::Widgets)
        endif()
        if(kind MATCHES "_tests$")
            if(NOT TARGET GTest::gtest)
                continue()
            endif()
            list(APPEND headers ${SHEETSMITH_PCH_TESTS})
            list(APPEND links GTest::gtest)
        endif()
        add_library(sheetsmith_pch_${kind} OBJECT ${source})
        set_target_properties(sheetsmith_pch_${kind} PROPERTIES AUTOMOC OFF AUTOUIC OFF AUTORCC OFF)
        target_link_libraries(sheetsmith_pch_${kind} PRIVATE ${links})
        target_precompile_headers(sheetsmith_pch_${kind} PRIVATE ${headers})
    endforeach()
endfunction()

# sheetsmith_precompile(<target> [TESTS])
#   <target> compiles with the precompiled header of its kind (TESTS: one with GoogleTest), set up by
#   sheetsmith_apply_precompiled_headers once every folder is read and all that <target> links is known.
function(sheetsmith_precompile target)
    cmake_parse_arguments(ARG "TESTS" "" "" ${ARGN})
    set(role code)
    if(ARG_TESTS)
        set(role tests)
    endif()
    set_property(TARGET ${target} PROPERTY SHEETSMITH_PRECOMPILED ${role})
endfunction()

# Whether <target> links Qt Widgets, itself or through the targets it links.
function(sheetsmith_links_widgets target out)
    set(pending ${target})
    set(seen)
    set(found FALSE)
    while(pending AND NOT found)
        list(POP_FRONT pending current)
        sheetsmith_target_links(${current} links)
        foreach(link IN LISTS links)
            if(link STREQUAL "Qt6::Widgets" OR link STREQUAL "Qt::Widgets")
                set(found TRUE)
            elseif(TARGET ${link} AND NOT link IN_LIST seen)
                get_target_property(imported ${link} IMPORTED)
                list(APPEND seen ${link})
                if(NOT imported)
                    list(APPEND pending ${link})
                endif()
            endif()
        endforeach()
    endwhile()
    set(${out} ${found} PARENT_SCOPE)
endfunction()

# The targets of <dir> and of every folder below it.
function(sheetsmith_folder_targets dir out)
    get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
    get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
    foreach(sub IN LISTS subdirs)
        sheetsmith_folder_targets(${sub} below)
        list(APPEND targets ${below})
    endforeach()
    set(${out} ${targets} PARENT_SCOPE)
endfunction()

# sheetsmith_apply_precompiled_headers()
#   Called once every folder is read: each target named to sheetsmith_precompile compiles with the
#   precompiled header of its kind.
#   With a precompiled header the compiler cache keys a file by its whole command line, so a compile
#   definition whose value names a folder or file of this clone or its build (a source folder, a built
#   program) would keep another clone from every file of the target: such definitions leave the command
#   line for a header of the target's own that its files read right after the precompiled one. In another
#   clone only the files that use such a value then compile again.
function(sheetsmith_apply_precompiled_headers)
    sheetsmith_folder_targets(${PROJECT_SOURCE_DIR} targets)
    foreach(target IN LISTS targets)
        get_target_property(role ${target} SHEETSMITH_PRECOMPILED)
        if(NOT role)
            continue()
        endif()
        sheetsmith_links_widgets(${target} widgets)
        set(owner sheetsmith_pch_headless)
        if(widgets)
            set(owner sheetsmith_pch_widgets)
        endif()
        if(role STREQUAL "tests")
            string(APPEND owner _tests)
        endif()
        if(NOT TARGET ${owner})
            continue()
        endif()
        get_target_property(definitions ${target} COMPILE_DEFINITIONS)
        set(kept)
        set(lines)
        foreach(definition IN LISTS definitions)
            string(FIND "${definition}" "${PROJECT_SOURCE_DIR}" in_source)
            string(FIND "${definition}" "${PROJECT_BINARY_DIR}" in_build)
            string(FIND "${definition}" "$<TARGET_FILE:" built)
            if(definition MATCHES "^([A-Za-z_][A-Za-z0-9_]*)=(.*)$"
                    AND (in_source GREATER -1 OR in_build GREATER -1 OR built GREATER -1))
                string(APPEND lines "#define ${CMAKE_MATCH_1} ${CMAKE_MATCH_2}\n")
            elseif(definition)
                list(APPEND kept "${definition}")
            endif()
        endforeach()
        if(NOT lines)
            target_precompile_headers(${target} REUSE_FROM ${owner})
            continue()
        endif()
        # The compiler takes a precompiled header only as the first file it reads, and CMake names a
        # shared one after all of a target's options: this target names it itself (where CMake builds
        # it for the kind's target, with the compiler's own extension and options for using it), then
        # its paths, and waits for it to be built.
        set(header ${PROJECT_BINARY_DIR}/clone-paths/${target}.h)
        file(GENERATE OUTPUT ${header} CONTENT "// Paths of this clone and its build for ${target}.\n${lines}")
        set_property(TARGET ${target} PROPERTY COMPILE_DEFINITIONS "${kept}")
        get_target_property(owner_dir ${owner} BINARY_DIR)
        set(precompiled ${owner_dir}/CMakeFiles/${owner}.dir/cmake_pch.hxx)
        if(NOT TARGET ${owner}_built)
            add_custom_target(${owner}_built DEPENDS ${precompiled}${CMAKE_PCH_EXTENSION})
        endif()
        add_dependencies(${target} ${owner}_built)
        set(use ${CMAKE_CXX_COMPILE_OPTIONS_USE_PCH})
        list(TRANSFORM use REPLACE "<PCH_FILE>" "${precompiled}${CMAKE_PCH_EXTENSION}")
        list(TRANSFORM use REPLACE "<PCH_HEADER>" "${precompiled}")
        # One option, so that CMake keeps the repeated flags of the compiler's form.
        list(JOIN use " " use)
        target_compile_options(${target} PRIVATE -Winvalid-pch "SHELL:${use}" "SHELL:-include ${header}")
    endforeach()
endfunction()
