/*
 * Applies the texts of a language file to the properties of components, and looks up single
 * messages in it. Translate takes its keys from the file or from a preset list, reads the value of
 * each and hands the pair to ApplyEntry, which follows the dotted path to a component and writes
 * through SetProperty according to the kind of property. The TranslateUserMessage calls go through
 * LookUp, which reads the file anew each time and may add a missing key. Both ways use
 * LanguageFileReader, which holds the file's lines in memory.
 */
#include "core/Lang.h"

#include "core/_Funkcje.h"
#include "core/vtDebug.h"
#include "platform/ui/Component.h"
#include "platform/os/SafeSave.h"
#include "platform/os/TextCodec.h"

#include <QFileInfo>
#include <exception>

namespace {

const QString kTranslations = QStringLiteral("Translations");
const QString kMessages = QStringLiteral("Messages");

QString CarriageReturns(QString text)
{
    ReplaceAll(text, QStringLiteral("#13"), QStringLiteral("\r"));
    return text;
}

// The items of a list value: pieces between separators, trimmed; empty pieces are skipped.
QStringList SplitItems(const QString& value, const QString& separator)
{
    QStringList items;
    for (const QString& piece : value.split(separator))
        if (const QString item = piece.trimmed(); !item.isEmpty())
            items.append(item);
    return items;
}

// The language file read with the settings-file rules: sections and keys without case, blanks around a
// value and one pair of surrounding quotes dropped; a missing file reads as empty.
class LanguageFileReader {
public:
    explicit LanguageFileReader(const QString& path) : path_(path)
    {
        QString text;
        if (os::ReadTextFile(path, text))
            lines_ = os::SplitLines(text);
    }

    QStringList ReadSection(const QString& section) const
    {
        QStringList keys;
        ForEach(section, [&](int, const QString& key, const QString&) { keys.append(key); return true; });
        return keys;
    }

    QString ReadString(const QString& section, const QString& key, const QString& defaultValue) const
    {
        // The first entry with the key wins. A key with nothing after its = gives an empty text,
        // not the default.
        QString value = defaultValue;
        ForEach(section, [&](int, const QString& k, const QString& v) {
            if (k.compare(key, Qt::CaseInsensitive) != 0)
                return true;
            value = v;
            return false;
        });
        return value;
    }

    // Adds or replaces the key and writes the file at once; raises when it cannot be written.
    void WriteString(const QString& section, const QString& key, const QString& value)
    {
        const QString line = key + QLatin1Char('=') + value;
        // at is the line of the key, end the line after the last entry seen. With the header at 4,
        // entries at 5 and 6 and a blank at 7, end is 7, so a new key goes in before the blank. In
        // a section without entries end stays -1 and the key goes right below the header.
        int at = -1;
        int end = -1;
        ForEach(section, [&](int index, const QString& k, const QString&) {
            end = index + 1;
            if (k.compare(key, Qt::CaseInsensitive) == 0) {
                at = index;
                return false;
            }
            return true;
        });
        if (at >= 0)
            lines_[at] = line;
        else if (const int header = SectionLine(section); header >= 0)
            lines_.insert(std::max(end, header + 1), line);
        else
            lines_ << QLatin1Char('[') + section + QLatin1Char(']') << line;
        QString error;
        if (!os::SaveFileAtomically(path_, os::EncodeLines(lines_, os::LineEnd::CRLF), &error))
            throw std::runtime_error(QStringLiteral("Unable to write to %1").arg(path_).toStdString());
    }

private:
    int SectionLine(const QString& section) const
    {
        for (int i = 0; i < lines_.size(); ++i) {
            const QString t = lines_[i].trimmed();
            if (t.startsWith(QLatin1Char('[')) && t.endsWith(QLatin1Char(']'))
                && t.mid(1, t.size() - 2).trimmed().compare(section, Qt::CaseInsensitive) == 0)
                return i;
        }
        return -1;
    }

    // Calls visit(line index, key, value) for the section's entries in file order while it answers true.
    template <class Visit>
    void ForEach(const QString& section, Visit visit) const
    {
        const int header = SectionLine(section);
        if (header < 0)
            return;
        for (int i = header + 1; i < lines_.size(); ++i) {
            const QString t = lines_[i].trimmed();
            if (t.startsWith(QLatin1Char('[')))
                return;
            // The first = divides key from value: in Title = "A=B" it stands at 6, which gives the
            // key Title and, without the quotes, the value A=B. Lines with no =, or with nothing
            // before it, are passed over.
            const int eq = t.indexOf(QLatin1Char('='));
            if (eq <= 0)
                continue;
            QString value = t.mid(eq + 1).trimmed();
            if (value.size() >= 2 && value.startsWith(QLatin1Char('"')) && value.endsWith(QLatin1Char('"')))
                value = value.mid(1, value.size() - 2);
            if (!visit(i, t.left(eq).trimmed(), value))
                return;
        }
    }

    QString path_;
    QStringList lines_;
};

} // namespace

TLanguage::TLanguage(QObject* owner) : QObject(owner) {}

void TLanguage::SetSeparator(const QString& separator)
{
    // Trimming serves the test only: a semicolon with a blank after it is kept as given. A blank
    // or empty separator becomes a comma, since splitting on an empty one would cut between
    // characters.
    FSeparator = separator.trimmed().isEmpty() ? QStringLiteral(",") : separator;
}

void TLanguage::Translate()
{
    if (OnBeforeTranslation)
        OnBeforeTranslation(this);
    if (!FIniFile.isEmpty()) {
        const LanguageFileReader file(FIniFile);
        // Without FUseProperties the file's keys replace the list, so a preset list lasts only
        // while the flag is set.
        if (!FUseProperties)
            FProperties = file.ReadSection(kTranslations);
        for (const QString& key : FProperties) {
            if (key.trimmed().isEmpty())
                continue;
            // Entries are guarded one by one, so with FSkipFailingEntries a bad one costs only
            // itself. Otherwise the exception leaves Translate with the earlier entries applied
            // and OnAfterTranslation not called.
            try {
                ApplyEntry(key, CarriageReturns(file.ReadString(kTranslations, key, QString())));
            } catch (const std::exception& e) {
                if (!FSkipFailingEntries)
                    throw;
                DebugLog(QStringLiteral("Translate: %1: %2").arg(key, QString::fromUtf8(e.what())));
            } catch (...) {
                if (!FSkipFailingEntries)
                    throw;
                DebugLog(QStringLiteral("Translate: %1 failed").arg(key));
            }
        }
    }
    if (OnAfterTranslation)
        OnAfterTranslation(this);
}

void TLanguage::ApplyEntry(const QString& entryPath, const QString& value)
{
    QString path = entryPath.trimmed();
    if (path.isEmpty())
        return;
    QObject* component = nullptr; // the application
    bool found = true;
    // For MainForm.Button1.Caption the loop finds MainForm from the application, then Button1
    // inside it, and leaves Caption as the property. After a failed search found stays false, so
    // the null component is not taken for the application at the next name.
    for (int dot = path.indexOf(QLatin1Char('.')); dot >= 0; dot = path.indexOf(QLatin1Char('.'))) {
        const QString name = path.left(dot).trimmed();
        path = path.mid(dot + 1).trimmed();
        component = found ? ui::FindOwnedComponent(component, name) : nullptr;
        found = component != nullptr;
    }
    // A path without a dot also ends here, as it names no component. An empty value, such as that
    // of a preset key the file lacks, leaves the property alone.
    if (!found || !component || value.isEmpty())
        return;
    QString newValue = value;
    if (OnTranslate) {
        const QVariant old = ui::ReadProperty(component, path);
        const QString oldText = StringProperty(ui::KindOfProperty(component, path)) ? old.toString() : QString();
        OnTranslate(this, component, path, oldText, newValue);
    }
    SetProperty(component, path, newValue);
}

void TLanguage::SetProperty(QObject* component, const QString& propertyName, const QString& value)
{
    switch (ui::KindOfProperty(component, propertyName)) {
    case ui::PropertyKind::String:
        ui::WriteProperty(component, propertyName, value);
        break;
    case ui::PropertyKind::Integer:
        ui::WriteProperty(component, propertyName, value); // a text that is no integer raises
        break;
    // With a comma as separator, "Red, Green,,Blue" gives three items and is written, "Red" gives
    // one and is not, and "," gives none and clears the list.
    case ui::PropertyKind::StringList: {
        // One item alone leaves the list as it was; none empties it.
        const QStringList items = SplitItems(value, FSeparator.isEmpty() ? QStringLiteral(",") : FSeparator);
        if (items.size() != 1)
            ui::WriteProperty(component, propertyName, items);
        break;
    }
    case ui::PropertyKind::Boolean:
    case ui::PropertyKind::None:
        break;
    }
}

QString TLanguage::LookUp(const QString& key, const QString& valueToAdd)
{
    if (FIniFile.isEmpty())
        return kMissingMessageKey;
    LanguageFileReader file(FIniFile);
    const QString answer = file.ReadString(kMessages, key, kMissingMessageKey);
    // The file must exist, because a missing one reads as empty and WriteString would then create
    // it. Even when the key is added, the caller still gets the missing mark and falls back on its
    // own text.
    if (answer == kMissingMessageKey && FCreateEmptyMessagesKeys && QFileInfo::exists(FIniFile)) {
        try {
            file.WriteString(kMessages, key, valueToAdd);
        } catch (const std::exception& e) {
            DebugLog(QStringLiteral("Language file: %1").arg(QString::fromUtf8(e.what())));
        }
    }
    return answer;
}

QString TLanguage::TranslateUserMessage(const QString& sMessage)
{
    // New messages are stored with an empty text, so a key added here goes on giving the message
    // itself until its value is filled in.
    const QString answer = LookUp(sMessage, QString());
    return (answer == kMissingMessageKey || answer.isEmpty()) ? sMessage : answer;
}

QString TLanguage::TranslateUserMessage2(const QString& sMessageKey, const QString& sDefaultMessage)
{
    QString answer = LookUp(sMessageKey, sDefaultMessage);
    if (answer == kMissingMessageKey || answer.isEmpty())
        answer = sDefaultMessage;
    // Done after the fallback, so the default message is expanded too, while LookUp has stored it
    // with #13 and #10 as written.
    ReplaceAll(answer, QStringLiteral("#13"), QStringLiteral("\r"));
    ReplaceAll(answer, QStringLiteral("#10"), QStringLiteral("\n"));
    return answer;
}
