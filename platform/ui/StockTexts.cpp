#include "platform/ui/StockTexts.h"

#include <QHash>
#include <mutex>

namespace ui {

namespace {

const QStringList& Names()
{
    static const QStringList names{
        QStringLiteral("Warning"),    QStringLiteral("Error"),   QStringLiteral("Information"),
        QStringLiteral("Confirm"),    QStringLiteral("&Yes"),    QStringLiteral("&No"),
        QStringLiteral("OK"),         QStringLiteral("Cancel"),  QStringLiteral("&Help"),
        QStringLiteral("No help available"), QStringLiteral("Help"), QStringLiteral("&Abort"),
        QStringLiteral("&Retry"),     QStringLiteral("&Ignore"), QStringLiteral("&All"),
        QStringLiteral("N&o to All"), QStringLiteral("Yes to &All"),
    };
    return names;
}

std::mutex& TableMutex()
{
    static std::mutex m;
    return m;
}

QHash<QString, QString>& Replacements()
{
    static QHash<QString, QString> table;
    return table;
}

} // namespace

QStringList StockTextNames()
{
    return Names();
}

QString StockText(const QString& english)
{
    std::lock_guard lock(TableMutex());
    return Replacements().value(english, english);
}

bool SetStockText(const QString& english, const QString& replacement)
{
    if (!Names().contains(english))
        return false;
    std::lock_guard lock(TableMutex());
    Replacements().insert(english, replacement);
    return true;
}

void ResetStockTexts()
{
    std::lock_guard lock(TableMutex());
    Replacements().clear();
}

} // namespace ui
