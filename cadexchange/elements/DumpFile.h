// Reading the dump files that the CAD writes: lines one by one (LF or CR LF), strict numbers, and
// the one error that names the file, the line and what was expected there.
#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <optional>
#include <stdexcept>

namespace elements {

class DumpReadError : public std::runtime_error {
public:
    DumpReadError(const QString& file, qint64 line, const QString& expected);
    QString file;
    qint64 line;
    QString expected;
};

class DumpLines {
public:
    DumpLines(QByteArray data, QString file) : data_(std::move(data)), file_(std::move(file)) {}
    // The next line without its line end, or nothing at the end of the data. A line is a view into
    // the data, valid while this object lives.
    std::optional<QByteArrayView> Next();
    // The next line; at the end of the data an error saying what was expected.
    QByteArrayView Expect(const char* expected);
    bool AtEnd() const { return pos_ >= data_.size(); }
    qint64 LineNumber() const { return line_; }
    [[noreturn]] void Fail(const QString& expected) const;
    // A finite number or an integer in range; a trimmed text holding anything else is none.
    static std::optional<double> Number(QByteArrayView text);
    static std::optional<int32_t> Integer(QByteArrayView text);
    double ExpectNumber(const char* expected);
    int32_t ExpectInteger(const char* expected);

private:
    QByteArray data_;
    QString file_;
    qsizetype pos_ = 0;
    qint64 line_ = 0;
};

// The file's contents, or nothing when it does not exist; an unreadable file, or one past the bound of
// a dump, is an error.
std::optional<QByteArray> ReadDumpFile(const QString& path);

// Text of the CAD's 8-bit code page (Windows-1250), never taken as UTF-8.
QString DumpText(QByteArrayView bytes);

} // namespace elements
