// The INI / private-profile reader that settings and language files go through.
#include "core/IniFile.h"
#include "fuzz/FuzzSupport.h"
#include "platform/os/ProfileFile.h"
#include "platform/os/TextCodec.h"

#include <cstdlib>

namespace {

// A name and value read from the file, written alone into a new document, read back the same from its text.
void CheckRoundTrip(const QString& section, const QString& key, const QString& value)
{
    os::ProfileDocument written;
    written.Set(section, key, value);
    const os::ProfileDocument read = os::ProfileDocument::Parse(written.Serialize());
    if (read.Value(section, key) != value || read.Sections().size() != 1 || read.Entries(section).size() != 1)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const os::ProfileDocument doc = os::ProfileDocument::Parse(os::DecodeText(fuzz::Bytes(data, size)));
    doc.Value(QStringLiteral("Settings"), QStringLiteral("Language"));
    doc.Entries(QStringLiteral("Messages"));
    doc.Serialize();
    int checked = 0;
    for (const QString& section : doc.Sections())
        for (const auto& [key, value] : doc.Entries(section))
            if (checked++ < 64)
                CheckRoundTrip(section, key, value);
    const TVtIniFile ini(fuzz::InputFile(data, size, QStringLiteral("settings.ini")));
    for (const QString& section : ini.ReadSections())
        for (const QString& key : ini.ReadSection(section)) {
            ini.ReadInteger(section, key, 0);
            ini.ReadFloat(section, key, 0);
            ini.ReadBool(section, key, false);
        }
    return 0;
}
