#include "cadsim/model/Profile.h"

#include "platform/os/ProfileFile.h"
#include "platform/os/TextCodec.h"

#include <QDir>
#include <QFileInfo>
#include <charconv>

namespace cadsim {

namespace {

QStringList List(const QString& text)
{
    QStringList out;
    for (const QString& item : text.split(QLatin1Char(','), Qt::SkipEmptyParts))
        if (!item.trimmed().isEmpty())
            out << item.trimmed();
    return out;
}

bool Truth(const QString& text)
{
    return text == QLatin1String("1") || text.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0 ||
           text.compare(QLatin1String("yes"), Qt::CaseInsensitive) == 0;
}

// A variable's value: a whole number, a real number with "." or a text.
Variant TypedValue(const QString& text)
{
    const QByteArray b = text.toLatin1();
    int32_t i = 0;
    auto [ip, iec] = std::from_chars(b.data(), b.data() + b.size(), i);
    if (iec == std::errc() && ip == b.data() + b.size() && !b.isEmpty())
        return Variant(i);
    double d = 0;
    auto [dp, dec] = std::from_chars(b.data(), b.data() + b.size(), d);
    if (dec == std::errc() && dp == b.data() + b.size() && !b.isEmpty() && text.contains(QLatin1Char('.')))
        return Variant(d);
    return Variant(text);
}

QString Get(const os::ProfileDocument& doc, const char* section, const char* key, const QString& fallback = {})
{
    return doc.Value(QLatin1String(section), QLatin1String(key)).value_or(fallback);
}

} // namespace

std::optional<Family> FamilyFromCode(const QString& code)
{
    const QString c = code.trimmed().toUpper();
    if (c == QLatin1String("USTN7"))
        return Family::MicroStationV7;
    if (c == QLatin1String("USTN") || c == QLatin1String("USTNXM"))
        return Family::MicroStation;
    if (c == QLatin1String("ACAD"))
        return Family::AutoCad;
    if (c == QLatin1String("ICAD"))
        return Family::IntelliCad;
    if (c == QLatin1String("TCAD"))
        return Family::TurboCad;
    if (c == QLatin1String("DCAD"))
        return Family::DesignCad;
    if (c == QLatin1String("CORD"))
        return Family::Corel;
    return std::nullopt;
}

QStringList FamilyCodes()
{
    return {"USTN7", "USTN", "USTNXM", "ACAD", "ICAD", "TCAD", "DCAD", "CORD"};
}

QString ProfilesDir()
{
    const QString env = qEnvironmentVariable("CADSIM_PROFILES");
    if (!env.isEmpty())
        return env;
    return QStringLiteral(CADSIM_PROFILES_DIR);
}

std::optional<Profile> ReadProfile(const QString& path, QString* error)
{
    auto fail = [&](const QString& why) -> std::optional<Profile> {
        if (error)
            *error = QStringLiteral("%1: %2").arg(path, why);
        return std::nullopt;
    };
    QString text;
    if (!os::ReadTextFile(path, text))
        return fail(QStringLiteral("cannot be read"));
    const os::ProfileDocument doc = os::ProfileDocument::Parse(text);
    Profile p;
    p.name = QFileInfo(path).completeBaseName();
    p.familyCode = Get(doc, "Profile", "Family").toUpper();
    const std::optional<Family> family = FamilyFromCode(p.familyCode);
    if (!family)
        return fail(QStringLiteral("unknown family \"%1\"").arg(p.familyCode));
    p.family = *family;
    p.isDefault = Truth(Get(doc, "Profile", "Default"));

    p.appName = Get(doc, "Application", "Name");
    p.installFolder = Get(doc, "Application", "Folder", p.name);
    p.executable = Get(doc, "Application", "Executable");
    const QString date = Get(doc, "Application", "ExecutableDate");
    p.executableDate = date.isEmpty() ? QDate(2015, 1, 1) : QDate::fromString(date, Qt::ISODate);
    if (!p.executableDate.isValid())
        return fail(QStringLiteral("ExecutableDate \"%1\" is not a date").arg(date));
    p.executableExists = Truth(Get(doc, "Application", "ExecutableExists", QStringLiteral("1")));
    p.caption = Get(doc, "Application", "Caption");
    p.version = Get(doc, "Application", "Version");
    p.programVersion = Get(doc, "Application", "ProgramVersion");

    p.running = List(Get(doc, "ProgIDs", "Running"));
    p.creatable = List(Get(doc, "ProgIDs", "Creatable"));
    p.registered = List(Get(doc, "ProgIDs", "Registered"));

    for (const auto& [key, value] : doc.Entries(QStringLiteral("Windows"))) {
        const QStringList parts = value.split(QLatin1Char('|'));
        if (parts.size() < 2)
            return fail(QStringLiteral("window %1 needs class|title[|hidden]").arg(key));
        p.windows.push_back({parts[0].trimmed(), parts[1], !(parts.size() > 2 && parts[2].trimmed() == QLatin1String("hidden"))});
    }
    for (const auto& [service, topics] : doc.Entries(QStringLiteral("DDE")))
        p.dde.push_back({service, List(topics)});
    for (const auto& [name, value] : doc.Entries(QStringLiteral("Variables")))
        p.variables.insert(name.toUpper(), TypedValue(value));
    // The AutoCAD-like drawings carry their insertion units (millimetres unless the profile says), and
    // their text prompts take "(" literally (TEXTEVAL 0) unless the profile says.
    if (p.family == Family::AutoCad || p.family == Family::IntelliCad) {
        if (!p.variables.contains(QStringLiteral("INSUNITS")))
            p.variables.insert(QStringLiteral("INSUNITS"), Variant(int32_t(4)));
        if (!p.variables.contains(QStringLiteral("TEXTEVAL")))
            p.variables.insert(QStringLiteral("TEXTEVAL"), Variant(int32_t(0)));
    }

    p.missingMembers = List(Get(doc, "Members", "Missing"));
    for (const QString& item : List(Get(doc, "Members", "Raise"))) {
        const qsizetype colon = item.indexOf(QLatin1Char(':'));
        bool ok = false;
        const uint32_t hr = colon > 0 ? item.mid(colon + 1).trimmed().toUInt(&ok, 0) : 0;
        if (!ok)
            return fail(QStringLiteral("raising member \"%1\" needs Member:0xHRESULT").arg(item));
        p.raisingMembers.insert(item.left(colon).trimmed(), static_cast<int32_t>(hr));
    }
    p.pointObjects = Truth(Get(doc, "Features", "PointObjects", QStringLiteral("1")));
    p.twoD = Truth(Get(doc, "Features", "TwoD", QStringLiteral("0")));
    p.modelSpaceBase = Get(doc, "Features", "ModelSpaceBase", QStringLiteral("0")).toInt();
    p.macroLockHoldMs = Get(doc, "Features", "MacroLockHoldMs", QStringLiteral("0")).toInt();
    const QString vba = Get(doc, "Features", "Vba", QStringLiteral("present")).toLower();
    if (vba == QLatin1String("present"))
        p.vba = Profile::Vba::Present;
    else if (vba == QLatin1String("failing"))
        p.vba = Profile::Vba::Failing;
    else if (vba == QLatin1String("absent"))
        p.vba = Profile::Vba::Absent;
    else
        return fail(QStringLiteral("Vba must be present, failing or absent"));
    const QString lisp = Get(doc, "CommandLine", "Lisp", QStringLiteral("direct")).toLower();
    if (lisp == QLatin1String("direct"))
        p.lispAccess = Profile::LispAccess::Direct;
    else if (lisp == QLatin1String("lisp-command"))
        p.lispAccess = Profile::LispAccess::LispCommand;
    else if (lisp == QLatin1String("lsp-command"))
        p.lispAccess = Profile::LispAccess::LspCommand;
    else
        return fail(QStringLiteral("Lisp must be direct, lisp-command or lsp-command"));
    const QString trusted = Get(doc, "CommandLine", "TrustedPaths", QStringLiteral("variant")).toLower();
    if (trusted == QLatin1String("variant"))
        p.trustedPathsWrite = Profile::TrustedPathsWrite::Variant;
    else if (trusted == QLatin1String("text"))
        p.trustedPathsWrite = Profile::TrustedPathsWrite::Text;
    else if (trusted == QLatin1String("read-only"))
        p.trustedPathsWrite = Profile::TrustedPathsWrite::ReadOnly;
    else if (trusted == QLatin1String("ignored"))
        p.trustedPathsWrite = Profile::TrustedPathsWrite::Ignored;
    else
        return fail(QStringLiteral("TrustedPaths must be variant, text, read-only or ignored"));
    p.selectAllNewestFirst =
        Get(doc, "CommandLine", "SelectAll", QStringLiteral("oldest-first")).compare(QLatin1String("newest-first"), Qt::CaseInsensitive) == 0;
    p.imgLoadStat = Truth(Get(doc, "CommandLine", "ImgLoadStat", QStringLiteral("0")));
    return p;
}

std::vector<Profile> AllProfiles(const QString& dir)
{
    std::vector<Profile> out;
    for (const QFileInfo& f : QDir(dir).entryInfoList({QStringLiteral("*.ini")}, QDir::Files, QDir::Name))
        if (std::optional<Profile> p = ReadProfile(f.absoluteFilePath()))
            out.push_back(*p);
    return out;
}

std::optional<Profile> FindProfile(const QString& familyCode, const QString& name, QString* error, const QString& dir)
{
    auto fail = [&](const QString& why) -> std::optional<Profile> {
        if (error)
            *error = why;
        return std::nullopt;
    };
    if (!FamilyFromCode(familyCode))
        return fail(QStringLiteral("unknown family \"%1\" (one of %2)").arg(familyCode, FamilyCodes().join(QLatin1Char(' '))));
    const QString code = familyCode.trimmed().toUpper();
    if (!name.isEmpty()) {
        const QString path = QDir(dir).filePath(name + QStringLiteral(".ini"));
        if (!QFileInfo(path).isFile() || name.contains(QLatin1Char('/')))
            return fail(QStringLiteral("unknown profile \"%1\"").arg(name));
        std::optional<Profile> p = ReadProfile(path, error);
        if (!p)
            return p;
        if (p->familyCode != code)
            return fail(QStringLiteral("profile \"%1\" is of family %2, not %3").arg(name, p->familyCode, code));
        return p;
    }
    for (Profile& p : AllProfiles(dir))
        if (p.familyCode == code && p.isDefault)
            return p;
    return fail(QStringLiteral("no default profile for family %1").arg(code));
}

} // namespace cadsim
