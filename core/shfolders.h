// Special folders by their shell identifier, mapped to the XDG folders of the user. Every folder can be
// pointed elsewhere by its environment variable (set but empty: the folder is unknown).
#pragma once

#include <QString>

inline constexpr int CSIDL_PERSONAL = 12;              // SHEETSMITH_DOCUMENTS_DIR, else XDG documents
inline constexpr int CSIDL_APPDATA = 26;               // SHEETSMITH_APPDATA_DIR, else $XDG_CONFIG_HOME
inline constexpr int CSIDL_LOCAL_APPDATA = 28;         // SHEETSMITH_LOCAL_APPDATA_DIR, else $XDG_DATA_HOME
inline constexpr int CSIDL_COMMON_APPDATA = 35;        // SHEETSMITH_COMMON_APPDATA_DIR, else first of $XDG_DATA_DIRS
inline constexpr int CSIDL_WINDOWS = 36;               // SHEETSMITH_WINDOWS_DIR, else none
inline constexpr int CSIDL_SYSTEM = 37;                // SHEETSMITH_SYSTEM_DIR, else none
inline constexpr int CSIDL_PROGRAM_FILES = 38;         // SHEETSMITH_PROGRAM_FILES_DIR, else none
inline constexpr int CSIDL_PROGRAM_FILES_COMMON = 43;  // SHEETSMITH_COMMON_FILES_DIR, else first of $XDG_DATA_DIRS
inline constexpr int CSIDL_PROGRAM_FILES_COMMONX86 = 44; // as 43

// The folder's full path without a trailing "/"; empty when it is unknown.
QString SpecialFolderPath(int folderId);
