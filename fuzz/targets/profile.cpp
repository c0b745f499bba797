// The INI / private-profile reader that settings and language files go through.
#include "core/IniFile.h"
#include "fuzz/FuzzSupport.h"
#include "platform/os/ProfileFile.h"
#include "platform/os/TextCodec.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const os::ProfileDocument doc = os::ProfileDocument::Parse(os::DecodeText(fuzz::Bytes(data, size)));
    doc.Value(QStringLiteral("Settings"), QStringLiteral("Language"));
    doc.Entries(QStringLiteral("Messages"));
    doc.Serialize();
    const TVtIniFile ini(fuzz::InputFile(data, size, QStringLiteral("settings.ini")));
    for (const QString& section : ini.ReadSections())
        for (const QString& key : ini.ReadSection(section)) {
            ini.ReadInteger(section, key, 0);
            ini.ReadFloat(section, key, 0);
            ini.ReadBool(section, key, false);
        }
    return 0;
}
