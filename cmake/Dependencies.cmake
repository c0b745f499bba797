# Outside libraries, found once for the whole tree.
find_package(Qt6 6.4 REQUIRED COMPONENTS Core Gui Widgets Network Test)
find_package(TIFF REQUIRED)
find_package(JPEG REQUIRED)
find_package(CURL REQUIRED)
find_package(Threads REQUIRED)

# libcurl's headers alone: the library is opened when the first download starts, so that a run that
# downloads nothing does not load it and the some twenty libraries it needs at every start.
add_library(Sheetsmith::CurlHeaders INTERFACE IMPORTED)
set_target_properties(Sheetsmith::CurlHeaders PROPERTIES
    INTERFACE_INCLUDE_DIRECTORIES "${CURL_INCLUDE_DIRS}"
    INTERFACE_LINK_LIBRARIES "${CMAKE_DL_LIBS}")

find_path(FREEIMAGE_INCLUDE_DIR FreeImage.h REQUIRED)
find_library(FREEIMAGE_LIBRARY freeimage REQUIRED)
add_library(FreeImage::FreeImage UNKNOWN IMPORTED)
set_target_properties(FreeImage::FreeImage PROPERTIES
    IMPORTED_LOCATION ${FREEIMAGE_LIBRARY}
    INTERFACE_INCLUDE_DIRECTORIES ${FREEIMAGE_INCLUDE_DIR})

# Qt's test library names each test target's source and build folders on its command line (for
# QFINDTESTDATA, which the tests do not use; they name their data by SHEETSMITH_SOURCE_DIR): those paths of
# the clone would keep the compiler cache from serving another clone.
get_target_property(qt_test_definitions Qt6::Test INTERFACE_COMPILE_DEFINITIONS)
list(FILTER qt_test_definitions EXCLUDE REGEX "^QT_TESTCASE_(BUILDDIR|SOURCEDIR)=")
set_property(TARGET Qt6::Test PROPERTY INTERFACE_COMPILE_DEFINITIONS "${qt_test_definitions}")
