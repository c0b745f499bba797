// Sets Qt's default locale (what numbers shown to people follow) and restores it.
#pragma once

#include <QLocale>

class DefaultLocaleGuard {
public:
    explicit DefaultLocaleGuard(const QLocale& locale) : old_(QLocale()) { QLocale::setDefault(locale); }
    ~DefaultLocaleGuard() { QLocale::setDefault(old_); }
    DefaultLocaleGuard(const DefaultLocaleGuard&) = delete;
    DefaultLocaleGuard& operator=(const DefaultLocaleGuard&) = delete;

private:
    QLocale old_;
};
