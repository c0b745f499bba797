# The CAD link's include rules, checked once every folder is read (sheetsmith_refuse_includes).

# The headers of the services, which reach the CAD through the backend set at start.
set(SHEETSMITH_LINK_SERVICE_HEADERS cadlink/CadLink.h cadlink/services/CadLink.h cadexchange/CadRasters.h cadexchange/CadReloadRaster.h
    cadexchange/CadRasterFormats.h cadexchange/CadProjectMacros.h cadexchange/PickCadEntity.h)

# sheetsmith_service_names(<out> <routes>...)
#   The functions that only the services declare: each name that a line of a service header declares
#   from its start, less the names that another header of the link, not one of the routes' libraries,
#   names before "(" (a port's member, the core's own function of that name), which a route names rightly.
function(sheetsmith_service_names out)
    sheetsmith_rule_files(route_files LIBRARIES ${ARGN})
    set(declared "^[A-Za-z_][A-Za-z0-9_:<>,*& ]*[ *&]([A-Za-z_][A-Za-z0-9_]*)\\(")
    set(names)
    foreach(header IN LISTS SHEETSMITH_LINK_SERVICE_HEADERS)
        if(NOT EXISTS ${PROJECT_SOURCE_DIR}/${header})
            continue()
        endif()
        file(STRINGS ${PROJECT_SOURCE_DIR}/${header} lines REGEX "${declared}")
        foreach(line IN LISTS lines)
            string(REGEX MATCH "${declared}" match "${line}")
            list(APPEND names ${CMAKE_MATCH_1})
        endforeach()
    endforeach()
    list(REMOVE_DUPLICATES names)
    file(GLOB_RECURSE headers ${PROJECT_SOURCE_DIR}/cadlink/*.h ${PROJECT_SOURCE_DIR}/cadexchange/*.h)
    foreach(header IN LISTS headers)
        file(RELATIVE_PATH rel ${PROJECT_SOURCE_DIR} ${header})
        if(rel IN_LIST SHEETSMITH_LINK_SERVICE_HEADERS OR rel IN_LIST route_files OR rel MATCHES "(^|/)tests/")
            continue()
        endif()
        file(READ ${header} text)
        set(kept)
        foreach(name IN LISTS names)
            string(FIND "${text}" "${name}(" at)
            if(at EQUAL -1)
                list(APPEND kept ${name})
            endif()
        endforeach()
        set(names ${kept})
    endforeach()
    set(${out} ${names} PARENT_SCOPE)
endfunction()

# sheetsmith_window_libraries(<out>)
#   The window code's libraries: those of mainwindow/ and every other that depends on Qt Widgets, but
#   the libraries of tests (testdata/).
function(sheetsmith_window_libraries out)
    get_property(libraries GLOBAL PROPERTY SHEETSMITH_LIBRARIES)
    set(windows)
    foreach(name IN LISTS libraries)
        get_target_property(dir ${name} SOURCE_DIR)
        file(RELATIVE_PATH folder ${PROJECT_SOURCE_DIR} ${dir})
        if(folder MATCHES "^testdata(/|$)")
            continue()
        endif()
        set_property(GLOBAL PROPERTY SHEETSMITH_VISITED "")
        sheetsmith_depends_on_widgets(${name} widgets)
        if(folder MATCHES "^mainwindow(/|$)" OR widgets)
            list(APPEND windows ${name})
        endif()
    endforeach()
    set(${out} ${windows} PARENT_SCOPE)
endfunction()

# sheetsmith_depends_on_widgets(<name> <out>)
#   Whether the declared dependencies of <name>, or of a Sheetsmith library among them, name Qt Widgets.
function(sheetsmith_depends_on_widgets name out)
    get_property(deps GLOBAL PROPERTY SHEETSMITH_DEPS_${name})
    foreach(dep IN LISTS deps)
        if(dep STREQUAL "Qt6::Widgets" OR dep STREQUAL "Qt::Widgets")
            set(${out} TRUE PARENT_SCOPE)
            return()
        endif()
        get_property(visited GLOBAL PROPERTY SHEETSMITH_VISITED)
        get_property(known GLOBAL PROPERTY SHEETSMITH_DEPS_${dep} SET)
        if(NOT known OR dep IN_LIST visited)
            continue()
        endif()
        set_property(GLOBAL APPEND PROPERTY SHEETSMITH_VISITED ${dep})
        sheetsmith_depends_on_widgets(${dep} found)
        if(found)
            set(${out} TRUE PARENT_SCOPE)
            return()
        endif()
    endforeach()
    set(${out} FALSE PARENT_SCOPE)
endfunction()

# sheetsmith_check_link_rules()
#   The window code neither writes the exchange files nor runs a VBA macro.
#   The link core and the raster, element, drawing and input routes sit below the services: they call the
#   link core, never a service. That the core calls none is checked by what it links
#   (sheetsmith_links_alone); its includes are checked here, and the routes' includes and the names
#   they call (their libraries link the services' library).
#   The link's state is written by the link's own libraries only, and a part of it with a writing module
#   of its own only by that module (and by the state's own file, which defines every write access).
function(sheetsmith_check_link_rules)
    set(routes cadexchange_rasters cadexchange_element_routes cadlink_drawing cadlink_input)
    sheetsmith_refuse_includes("a route calls the link core only, never a service"
        LIBRARIES ${routes} HEADERS ${SHEETSMITH_LINK_SERVICE_HEADERS})
    # A service declared by hand, with no include, is refused by its name.
    sheetsmith_service_names(services ${routes})
    if(services)
        sheetsmith_refuse_names("a route calls the link core only, never a service"
            LIBRARIES ${routes} NAMES ${services} UNQUALIFIED)
    endif()
    # cadlink/CadLink.h names the services' header for the callers above the link, and holds nothing else.
    sheetsmith_refuse_includes("the link core calls no service"
        LIBRARIES cadlink HEADERS ${SHEETSMITH_LINK_SERVICE_HEADERS} EXCEPT cadlink/CadLink.h)
    # The window calls a service and shows its answer: the exchange files and the VBA macros are the
    # CAD families' and the services' own.
    sheetsmith_window_libraries(windows)
    sheetsmith_refuse_includes("the window calls a service and shows its answer"
        LIBRARIES ${windows} HEADERS cadexchange/RasterExchangeFiles.h)
    sheetsmith_refuse_names("the window calls a service and shows its answer"
        LIBRARIES ${windows} NAMES RunVbaMacro)
    get_property(libraries GLOBAL PROPERTY SHEETSMITH_LIBRARIES)
    set(outside ${libraries})
    list(FILTER outside EXCLUDE REGEX "^cadlink")
    sheetsmith_refuse_includes("only the link's own libraries write its state"
        LIBRARIES ${outside} HEADERS cadlink/CadLinkStateWrite.h)
    sheetsmith_refuse_includes("only the settings module writes the link's settings"
        LIBRARIES ${libraries} HEADERS cadlink/CadSettingsWrite.h EXCEPT cadlink/CadSettings.cpp)
    sheetsmith_refuse_includes("only the platforms' set-up writes the facts found at connection"
        LIBRARIES ${libraries} HEADERS cadlink/CadSetupWrite.h
        EXCEPT cadlink/CadSetup.cpp)
    sheetsmith_refuse_includes("only the connection's module writes the connection and the platform"
        LIBRARIES ${libraries} HEADERS cadlink/CadConnectWrite.h
        EXCEPT cadlink/CadConnect.cpp cadlink/CadObjects.cpp)
    sheetsmith_refuse_includes("only the drawing parameters write the drawing cache"
        LIBRARIES ${libraries} HEADERS cadlink/drawing/DrawingCacheWrite.h
        EXCEPT cadlink/drawing/Parameters.cpp)
    set(beside_input ${libraries})
    list(REMOVE_ITEM beside_input cadlink_input)
    sheetsmith_refuse_includes("only the input routes write the pick state"
        LIBRARIES ${beside_input} HEADERS cadlink/input/PickWrite.h)
    sheetsmith_refuse_includes("only the set-up of tests and a part's write access write the whole of the link's state"
        LIBRARIES ${libraries} HEADERS cadlink/CadLinkStateSetup.h
        EXCEPT cadlink/CadLinkState.cpp cadlink/CadSettings.cpp cadlink/CadConnect.cpp cadlink/CadSetup.cpp
            cadlink/drawing/Parameters.cpp cadlink/input/PickWrite.cpp testdata/fakecad/CadLinkSetup.h)
    # A part's write access named in a file outside its module, even declared there by hand, is refused.
    sheetsmith_refuse_names("only the connection's module writes the connection and the platform"
        LIBRARIES ${libraries} NAMES WritableCadConnection WritableCadPlatform
        EXCEPT cadlink/CadConnect.cpp cadlink/CadObjects.cpp cadlink/CadConnectWrite.h)
    sheetsmith_refuse_names("only the platforms' set-up writes the facts found at connection"
        LIBRARIES ${libraries} NAMES WritableCadFacts EXCEPT cadlink/CadSetup.cpp cadlink/CadSetupWrite.h)
    sheetsmith_refuse_names("only the settings module writes the link's settings"
        LIBRARIES ${libraries} NAMES WritableCadSettings EXCEPT cadlink/CadSettings.cpp cadlink/CadSettingsWrite.h)
    sheetsmith_refuse_names("only the drawing parameters write the drawing cache"
        LIBRARIES ${libraries} NAMES WritableDrawingCache
        EXCEPT cadlink/drawing/Parameters.cpp cadlink/drawing/DrawingCacheWrite.h)
    sheetsmith_refuse_names("only the input routes write the pick state"
        LIBRARIES ${beside_input} NAMES WritablePickState)
    sheetsmith_refuse_names("only the set-up of tests and a part's write access write the whole of the link's state"
        LIBRARIES ${libraries} NAMES CadLinkStateForSetup
        EXCEPT cadlink/CadLinkState.cpp cadlink/CadLinkStateSetup.h cadlink/CadSettings.cpp cadlink/CadConnect.cpp
            cadlink/CadSetup.cpp cadlink/drawing/Parameters.cpp cadlink/input/PickWrite.cpp testdata/fakecad/CadLinkSetup.h)
endfunction()
