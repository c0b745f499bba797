/*
 * Keeps registry keys and typed values in a profile file chosen by the root: a key is a section,
 * and a value is an entry whose name and data are encoded as text. Reads normalise the key, take
 * the shared ProfileFile from Store and decode what they find. Changes pass through Change, which
 * checks the key, makes the folder and runs the edit under ProfileFile's locks. There is no stored
 * tree; parents, children and subtrees are found by comparing section names as prefixes. A missing
 * value and one that cannot be decoded look the same to the reader.
 */
#include "platform/os/Registry.h"

#include "platform/os/LineText.h"
#include "platform/os/ProfileFile.h"

#include <QDir>
#include <QFileInfo>
#include <QtEndian>
#include <map>
#include <memory>
#include <mutex>

namespace os {

namespace {

// Leading, doubled and trailing separators vanish: "/A//B/" becomes "A\B". The prefix tests in
// IsBelow and RegistrySubKeys rely on this form, so the public functions bring each key into it
// first.
QString NormalKey(const QString& key)
{
    QString k = key;
    k.replace(QLatin1Char('/'), QLatin1Char('\\'));
    return k.split(QLatin1Char('\\'), Qt::SkipEmptyParts).join(QLatin1Char('\\'));
}

// Keys are refused here where value names would be escaped. A "]" would end the header early, so
// that "a]b" would be read back as "a".
bool UsableKey(const QString& key)
{
    return !key.contains(QLatin1Char('[')) && !key.contains(QLatin1Char(']')) && !BreaksLine(key);
}

// A name as a key of its section: "%XX" (or "%uXXXX" above FF) for every character that a key
// cannot hold or that would be lost at either end.
QString EncodeName(const QString& name)
{
    if (name.isEmpty())
        return QStringLiteral("@");
    QString out;
    for (qsizetype i = 0; i < name.size(); ++i) {
        const QChar c = name[i];
        // A valid surrogate pair is copied whole, so the tests below do not see its halves. The
        // i++ here and the one of the loop step over both.
        if (c.isHighSurrogate() && i + 1 < name.size() && name[i + 1].isLowSurrogate()) {
            out += name.mid(i++, 2);
            continue;
        }
        // Keys are trimmed when parsed, so a blank at either end is escaped, while inner blanks
        // stay.
        const bool edgeBlank = c.isSpace() && (i == 0 || i == name.size() - 1);
        // "=" would end the key, and a leading ";" or "[" would make the line a comment or a
        // header; "%" is escaped so that decoding is unambiguous. "a=b" becomes "a%3Db". The
        // upper-casing also turns "%u" into "%U", which DecodeName accepts.
        if (BreaksLine(QStringView(&c, 1)) || edgeBlank || QStringLiteral("%=;[]").contains(c) ||
            name == QStringLiteral("@"))
            out += c.unicode() > 0xFF ? QStringLiteral("%u%1").arg(c.unicode(), 4, 16, QLatin1Char('0')).toUpper()
                                      : QStringLiteral("%%1").arg(c.unicode(), 2, 16, QLatin1Char('0')).toUpper();
        else
            out += c;
    }
    return out;
}

QString DecodeName(const QString& stored)
{
    if (stored == QStringLiteral("@"))
        return {};
    QString out;
    for (qsizetype i = 0; i < stored.size(); ++i) {
        const bool wide = stored[i] == QLatin1Char('%') && stored.mid(i + 1, 1).compare(u"u", Qt::CaseInsensitive) == 0;
        // In "a%3Db" the "%" is at 1, from is 2 and the digits "3D" give "="; i is set to 3 and
        // the loop goes on at "b". As "u" is no hex digit, the two forms cannot be confused.
        const qsizetype digits = wide ? 4 : 2, from = i + (wide ? 2 : 1);
        bool ok = false;
        const ushort code = stored[i] == QLatin1Char('%') && from + digits <= stored.size()
                                ? stored.mid(from, digits).toUShort(&ok, 16)
                                : 0;
        if (ok) {
            out += QChar(code);
            i = from + digits - 1;
        } else {
            // A "%" without enough hex digits after it is kept as it stands, so "50%" is read as
            // "50%".
            out += stored[i];
        }
    }
    return out;
}

QString Hex(const QByteArray& bytes)
{
    QStringList parts;
    // The cast to uchar keeps a byte above 7F from being formatted as a negative number where char
    // is signed: 01 FF gives "01,ff".
    for (char b : bytes)
        parts << QStringLiteral("%1").arg(static_cast<uchar>(b), 2, 16, QLatin1Char('0'));
    return parts.join(QLatin1Char(','));
}

// Empty text gives empty data and not a failure, so a value without bytes survives storing. One
// bad part, or one above FF, rejects the whole text.
std::optional<QByteArray> FromHex(const QString& text)
{
    QByteArray out;
    for (const QString& part : text.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        bool ok = false;
        const uint v = part.trimmed().toUInt(&ok, 16);
        if (!ok || v > 0xFF)
            return std::nullopt;
        out.append(static_cast<char>(v));
    }
    return out;
}

// The text of REG_SZ data that is well formed (UTF-16LE, one terminating zero at the end).
std::optional<QString> SzText(const QByteArray& data)
{
    if (data.size() < 2 || data.size() % 2 != 0 || !data.endsWith(QByteArray(2, '\0')))
        return std::nullopt;
    const QString text = QString::fromUtf16(reinterpret_cast<const char16_t*>(data.constData()), data.size() / 2 - 1);
    // Text with an inner zero is not treated as a string; EncodeValue then stores the bytes in
    // hex.
    if (text.contains(QChar(0)))
        return std::nullopt;
    return text;
}

QString EncodeValue(const RegValue& v)
{
    // String data that SzText rejects falls through to the last form, which keeps type and bytes
    // exactly. A RegDword that is not four bytes long does the same.
    if (v.type == RegSz)
        if (const auto text = SzText(v.data))
            return QStringLiteral("sz:") + QuoteText(*text);
    // Stored as a number and not in byte order: the bytes 10 00 00 00 become "dword:00000010".
    if (v.type == RegDword && v.data.size() == 4)
        return QStringLiteral("dword:%1").arg(qFromLittleEndian<quint32>(v.data.constData()), 8, 16, QLatin1Char('0'));
    if (v.type == RegBinary)
        return QStringLiteral("hex:") + Hex(v.data);
    return QStringLiteral("hex(%1):").arg(v.type) + Hex(v.data);
}

std::optional<RegValue> DecodeValue(const QString& stored)
{
    if (stored.startsWith(QStringLiteral("sz:"))) {
        const auto text = UnquoteText(QStringView(stored).mid(3));
        if (!text)
            return std::nullopt;
        return RegValue{RegSz, RegSzData(*text)};
    }
    if (stored.startsWith(QStringLiteral("dword:"))) {
        bool ok = false;
        const uint v = stored.mid(6).toUInt(&ok, 16);
        if (!ok)
            return std::nullopt;
        return RegValue{RegDword, RegDwordData(v)};
    }
    uint32_t type = RegBinary;
    QString rest;
    if (stored.startsWith(QStringLiteral("hex:"))) {
        rest = stored.mid(4);
    } else if (stored.startsWith(QStringLiteral("hex("))) {
        const qsizetype close = stored.indexOf(QStringLiteral("):"));
        bool ok = false;
        // The type is decimal, as EncodeValue writes it. In "hex(7):41,00" close is 5, the type is
        // 7 and the bytes start at 7. Without "):" the function returns below before the type is
        // used.
        type = stored.mid(4, close - 4).toUInt(&ok);
        if (close < 0 || !ok)
            return std::nullopt;
        rest = stored.mid(close + 2);
    } else {
        return std::nullopt;
    }
    const auto bytes = FromHex(rest);
    if (!bytes)
        return std::nullopt;
    return RegValue{type, *bytes};
}

ProfileFile* Store(RegRoot root)
{
    const QString path = RegistryFile(root);
    if (path.isEmpty())
        return nullptr;
    static std::mutex mutex;
    // One ProfileFile per path, so that all threads share its mutex and cache. Entries are not
    // erased, which keeps the returned pointers valid. The map goes by path and not by root, so a
    // changed environment variable leads to another store.
    static std::map<QString, std::unique_ptr<ProfileFile>> stores;
    std::lock_guard lock(mutex);
    auto& store = stores[path];
    if (!store)
        store = std::make_unique<ProfileFile>(path);
    return store.get();
}

// Expects a key already normalised. A false from edit means nothing to write, which still counts
// as success.
bool Change(RegRoot root, const QString& key, QString* error, const std::function<bool(ProfileDocument&)>& edit)
{
    ProfileFile* store = Store(root);
    if (!store) {
        if (error)
            *error = QStringLiteral("no folder for the registry store");
        return false;
    }
    if (!UsableKey(key)) {
        if (error)
            *error = QStringLiteral("invalid key name");
        return false;
    }
    // Modify creates a missing file but not its folder.
    QDir().mkpath(QFileInfo(store->Path()).absolutePath());
    return store->Modify(edit, error);
}

// The added separator keeps "App2" from counting as below "App". A key is not below itself, but
// every section is below the empty key.
bool IsBelow(const QString& section, const QString& key)
{
    return key.isEmpty() || section.startsWith(key + QLatin1Char('\\'), Qt::CaseInsensitive);
}

} // namespace

QByteArray RegSzData(const QString& text)
{
    // size() counts UTF-16 units of two bytes: "AB" gives 4 bytes, and 6 with the terminating zero
    // that SzText demands.
    QByteArray data(reinterpret_cast<const char*>(text.utf16()), text.size() * 2);
    return data + QByteArray(2, '\0');
}

QByteArray RegDwordData(uint32_t value)
{
    QByteArray data(4, '\0');
    qToLittleEndian<quint32>(value, data.data());
    return data;
}

QString RegistryFile(RegRoot root)
{
    if (root == RegRoot::LocalMachine) {
        QString dir = qEnvironmentVariable("SHEETSMITH_MACHINE_DIR");
        if (dir.isEmpty())
            dir = QStringLiteral("/etc/sheetsmith");
        return dir + QStringLiteral("/registry.ini");
    }
    QString config = qEnvironmentVariable("XDG_CONFIG_HOME");
    // An empty or relative XDG_CONFIG_HOME is ignored in favour of ".config" under HOME. Without
    // HOME the path is empty, and Store then answers null.
    if (!QDir::isAbsolutePath(config)) {
        const QString home = qEnvironmentVariable("HOME");
        if (home.isEmpty())
            return {};
        config = home + QStringLiteral("/.config");
    }
    return config + QStringLiteral("/Velt/registry.ini");
}

std::optional<RegValue> ReadRegistryValue(RegRoot root, const QString& key, const QString& name)
{
    const ProfileFile* store = Store(root);
    if (!store)
        return std::nullopt;
    const auto stored = store->Read().Value(NormalKey(key), EncodeName(name));
    if (!stored)
        return std::nullopt;
    return DecodeValue(*stored);
}

bool WriteRegistryValue(RegRoot root, const QString& key, const QString& name, const RegValue& value,
                        QString* error)
{
    const QString k = NormalKey(key);
    return Change(root, k, error, [&](ProfileDocument& doc) {
        // Set adds the section when it is missing, so the key need not be created first. Parent
        // keys get no section of their own.
        doc.Set(k, EncodeName(name), EncodeValue(value));
        return true;
    });
}

bool DeleteRegistryValue(RegRoot root, const QString& key, const QString& name, QString* error)
{
    const QString k = NormalKey(key);
    bool removed = false;
    // The assignment both records the result for the caller and tells Modify whether to write.
    const bool ok = Change(root, k, error, [&](ProfileDocument& doc) { return removed = doc.Remove(k, EncodeName(name)); });
    // Change also succeeds when the value was absent, so removed is needed to tell; error is then
    // left unset.
    return ok && removed;
}

bool RegistryKeyExists(RegRoot root, const QString& key)
{
    const ProfileFile* store = Store(root);
    if (!store)
        return false;
    const QString k = NormalKey(key);
    // A key also exists when only a key below it has a section: "A\B" alone makes "A" exist.
    for (const QString& section : store->Read().Sections())
        if (section.compare(k, Qt::CaseInsensitive) == 0 || IsBelow(section, k))
            return true;
    return false;
}

bool CreateRegistryKey(RegRoot root, const QString& key, QString* error)
{
    const QString k = NormalKey(key);
    return Change(root, k, error, [&](ProfileDocument& doc) {
        // An existing key is a success without a write. A key known only through its subkeys still
        // gets its own header.
        if (doc.HasSection(k))
            return false;
        doc.AddSection(k);
        return true;
    });
}

bool DeleteRegistryKey(RegRoot root, const QString& key, QString* error)
{
    const QString k = NormalKey(key);
    // Every section is below the empty key, so going on would empty the whole store.
    if (k.isEmpty())
        return false;
    return Change(root, k, error, [&](ProfileDocument& doc) {
        bool removed = false;
        // Sections returns a list of its own, so removing while looping is allowed. RemoveSection
        // stands before the "||" because it would be skipped once removed is true.
        for (const QString& section : doc.Sections())
            if (section.compare(k, Qt::CaseInsensitive) == 0 || IsBelow(section, k))
                removed = doc.RemoveSection(section) || removed;
        return removed;
    });
}

QStringList RegistryValueNames(RegRoot root, const QString& key)
{
    QStringList names;
    if (const ProfileFile* store = Store(root))
        for (const auto& [name, value] : store->Read().Entries(NormalKey(key)))
            names << DecodeName(name);
    return names;
}

QStringList RegistrySubKeys(RegRoot root, const QString& key)
{
    QStringList names;
    const ProfileFile* store = Store(root);
    if (!store)
        return names;
    const QString k = NormalKey(key);
    for (const QString& section : store->Read().Sections()) {
        if (!IsBelow(section, k))
            continue;
        // For key "A" and section "A\B\C", mid(2) leaves "B\C" and the first part is "B". With an
        // empty key there is no separator to skip.
        const QString child = section.mid(k.isEmpty() ? 0 : k.size() + 1).section(QLatin1Char('\\'), 0, 0);
        // Several sections can lie under one child; it is listed once, in the spelling met first.
        if (!names.contains(child, Qt::CaseInsensitive))
            names << child;
    }
    return names;
}

} // namespace os
