/*
 * Sends QSettings' user-scope files to the guard's temporary folder and records the guard whose
 * folder InUse answers.
 */
#include "testdata/support/QtSettingsFolder.h"

#include <QDir>
#include <QSettings>

namespace testsupport {

namespace {

const QtSettingsFolder* inUse = nullptr;

} // namespace

QtSettingsFolder::QtSettingsFolder() : dir_(QDir::tempPath() + QStringLiteral("/qt-settings-XXXXXX"))
{
    for (const QSettings::Format format : {QSettings::NativeFormat, QSettings::IniFormat})
        QSettings::setPath(format, QSettings::UserScope, dir_.path());
    inUse = this;
}

QtSettingsFolder::~QtSettingsFolder()
{
    // A guard made later has taken over the pointer, so an older one leaves it alone.
    if (inUse == this)
        inUse = nullptr;
}

QString QtSettingsFolder::InUse()
{
    return inUse ? inUse->path() : QString();
}

} // namespace testsupport
