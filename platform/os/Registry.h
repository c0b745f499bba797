// The registry stand-in: two stores of typed values under case-insensitive key paths, the machine's
// (HKLM, "$SHEETSMITH_MACHINE_DIR/registry.ini", default /etc/sheetsmith) and the user's (HKCU,
// "$XDG_CONFIG_HOME/Velt/registry.ini"). Each store is a profile file with one section per key:
//   [Software\Velt\Hookplane]
//   Path=sz:"C:\\maps"          REG_SZ with its terminating zero (escapes \\ \" \r \n \t \uXXXX)
//   Count=dword:0000000a         REG_DWORD
//   Colours=hex:00,ff,10         REG_BINARY; any other type or shape as hex(<type>):...
// "@" names the key's default value; other names are %-escaped where the layout needs it ("%XX", or
// "%uXXXX" above FF). A key path that would break its line is refused.
// Every change reaches the disk at once; missing keys and folders are created on write.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <optional>

namespace os {

enum class RegRoot { LocalMachine, CurrentUser };

inline constexpr uint32_t RegNone = 0;
inline constexpr uint32_t RegSz = 1;
inline constexpr uint32_t RegBinary = 3;
inline constexpr uint32_t RegDword = 4;

struct RegValue {
    uint32_t type = RegNone;
    QByteArray data;
    bool operator==(const RegValue&) const = default;
};

// The store's file; empty when its folder cannot be named (no HOME and no XDG_CONFIG_HOME).
QString RegistryFile(RegRoot root);

// Key paths take "\" or "/" between names; leading, trailing and doubled separators do not count.
std::optional<RegValue> ReadRegistryValue(RegRoot root, const QString& key, const QString& name);
bool WriteRegistryValue(RegRoot root, const QString& key, const QString& name, const RegValue& value,
                        QString* error = nullptr);
bool DeleteRegistryValue(RegRoot root, const QString& key, const QString& name, QString* error = nullptr);

// A key exists when it was created or holds values or sub-keys.
bool RegistryKeyExists(RegRoot root, const QString& key);
bool CreateRegistryKey(RegRoot root, const QString& key, QString* error = nullptr);
// The key with its values and every sub-key.
bool DeleteRegistryKey(RegRoot root, const QString& key, QString* error = nullptr);
QStringList RegistryValueNames(RegRoot root, const QString& key);
QStringList RegistrySubKeys(RegRoot root, const QString& key);

// REG_SZ data of a text: UTF-16LE with its terminating zero; REG_DWORD data: 4 bytes little-endian.
QByteArray RegSzData(const QString& text);
QByteArray RegDwordData(uint32_t value);

} // namespace os
