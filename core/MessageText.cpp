#include "core/MessageText.h"

#include "core/_Funkcje.h"

#include <atomic>

namespace {

// Set while other units start, so constant-initialised.
constinit std::atomic<MessageTranslator> g_translator{nullptr};

QString DefaultText(const QString& defaultText)
{
    QString text = defaultText;
    ReplaceAll(text, QStringLiteral("#13"), QStringLiteral("\r"));
    ReplaceAll(text, QStringLiteral("#10"), QStringLiteral("\n"));
    return text;
}

} // namespace

void SetMessageTranslator(MessageTranslator translator)
{
    g_translator.store(translator);
}

QString TranslateMsg(const QString& key, const QString& defaultText)
{
    const MessageTranslator translator = g_translator.load();
    const QString text = translator ? translator(key, defaultText) : DefaultText(defaultText);
    if (!text.isEmpty())
        return text;
    return key.startsWith(QLatin1String("msg")) ? key.mid(3) : key;
}

QString FilledMessage(QString text, std::initializer_list<QString> values)
{
    if (values.size() == 0)
        return text;
    const QString mark = QStringLiteral("%s");
    auto value = values.begin();
    for (qsizetype at = text.indexOf(mark); at >= 0; at = text.indexOf(mark, at)) {
        text.replace(at, mark.size(), *value);
        at += value->size();
        if (value + 1 != values.end())
            ++value;
    }
    return text;
}
