/*
 * Turns typed characters and copied blocks into text for the command line, fed at once or through
 * the state's defer hook.
 */
#include "cadsim/TypedInput.h"

#include "cadsim/CommandLine.h"

namespace cadsim {

void TypedInput::Type(const QString& text)
{
    // Holds the command line weakly, so queued typing does nothing once it is gone.
    auto feed = [line = line_, text] {
        if (const std::shared_ptr<CommandLine> l = line.lock())
            l->Feed(text);
    };
    if (sim_.defer)
        sim_.defer(feed);
    else
        feed();
}

void TypedInput::Message(uint32_t message, quintptr wParam)
{
    if (message == os::WM_CHAR && wParam < 0x10000)
        Type(QString(QChar(char16_t(wParam))));
}

bool TypedInput::CopyData(quintptr, const QByteArray& data)
{
    // UTF-16 units up to the first zero; a block without its zero is not taken.
    const qsizetype units = data.size() / 2;
    const auto* text = reinterpret_cast<const char16_t*>(data.constData());
    qsizetype length = 0;
    while (length < units && text[length] != 0)
        ++length;
    if (length == units) {
        sim_.journal.Add(QStringLiteral("copydata refused: no terminating zero"));
        return false;
    }
    Type(QString::fromUtf16(text, length));
    return true;
}

} // namespace cadsim
