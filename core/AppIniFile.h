// The settings file of the running program ("<program>.ini"): where it lies, the process-wide
// settings object over it and typed accessors with the default section "Other".
#pragma once

#include "core/IniFile.h"

#include <QString>
#include <memory>

// The deliverables that carry this unit; each places its settings file by its own rule.
enum class AppDeliverable { MainProgram, ServerLibrary, CommandBreaker };

// Process-wide; set once at start, before the first access (the main program is the default).
void SetAppDeliverable(AppDeliverable kind);
AppDeliverable CurrentAppDeliverable();

// The program file whose name and folder the settings file follows (in the server library the
// host program). Taken from the running executable unless set.
void SetAppProgramPath(const QString& path);
QString AppProgramPath();
// The program's file name without folder and extension.
QString AppProgramName();

// Full path of the settings file. May create the maker's folder and copy an older settings file
// into it once.
QString AppIniFileName();

// The process-wide settings object; null while closed. Holding the pointer keeps it usable even
// when another thread closes the bracket meanwhile.
std::shared_ptr<TVtIniFile> AppIni();
// Creates the object when it is closed; true when this call created it.
bool OpenAppIni();
void CloseAppIni();

// The open/close bracket of one access: opens the object when it is closed and closes it again
// only when this bracket opened it.
class TAppIniBracket {
public:
    TAppIniBracket();
    ~TAppIniBracket();
    TAppIniBracket(const TAppIniBracket&) = delete;
    TAppIniBracket& operator=(const TAppIniBracket&) = delete;
    TVtIniFile& operator*() const { return *ini_; }
    TVtIniFile* operator->() const { return ini_.get(); }

private:
    bool created_;
    std::shared_ptr<TVtIniFile> ini_;
};

class EIniFileException;

// What to tell the person when a write of the settings file failed: that another process held its lock
// too long, or the failure's own reason.
QString AppIniWriteFailure(const EIniFileException& e);

// Every accessor opens the object when needed and closes it again only when it opened it itself.
// An empty section means "Other". Writes raise EIniFileException when the file cannot be written.
QString AppIniReadString(const QString& section, const QString& key, const QString& defaultValue);
void AppIniWriteString(const QString& section, const QString& key, const QString& value);
bool AppIniReadBool(const QString& section, const QString& key, bool defaultValue);
void AppIniWriteBool(const QString& section, const QString& key, bool value);
int AppIniReadInteger(const QString& section, const QString& key, int defaultValue);
void AppIniWriteInteger(const QString& section, const QString& key, int value);
double AppIniReadFloat(const QString& section, const QString& key, double defaultValue);
void AppIniWriteFloat(const QString& section, const QString& key, double value);
