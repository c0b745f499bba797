#include "cadsim/KeyinStream.h"

#include "cadsim/model/Views.h"

#include "cadsim/basic/Macro.h"
#include "cadsim/objects/Macros.h"
#include "cadsim/objects/UstnDrawing.h"
#include "cadsim/objects/UstnRasters.h"
#include "platform/automation/HResult.h"
#include "platform/os/TextCodec.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTimer>
#include <charconv>
#include <cmath>

namespace cadsim {

namespace {

constexpr int kMaxNesting = 8;

// The keyins of a line: split at ";" outside double quotes, each trimmed, empty ones dropped.
QStringList SplitKeyins(const QString& line)
{
    QStringList out;
    QString current;
    bool quoted = false;
    for (const QChar c : line) {
        if (c == QLatin1Char('"'))
            quoted = !quoted;
        if (c == QLatin1Char(';') && !quoted) {
            out << current.trimmed();
            current.clear();
        } else {
            current += c;
        }
    }
    out << current.trimmed();
    out.removeAll(QString());
    return out;
}

QString Unquoted(QString text)
{
    text = text.trimmed();
    if (text.size() >= 2 && text.startsWith(QLatin1Char('"')) && text.endsWith(QLatin1Char('"')))
        text = text.mid(1, text.size() - 2);
    return text;
}

QString Native(QString path)
{
    path.replace(QLatin1Char('\\'), QLatin1Char('/'));
    return path;
}

bool Starts(const QString& key, const char* word)
{
    const QLatin1String w(word);
    return key == w || (key.startsWith(w) && key.size() > w.size() && key[w.size()] == QLatin1Char(' '));
}

bool ParseXy(const QString& text, Point3& p)
{
    const QStringList parts = text.split(QLatin1Char(','));
    if (parts.size() < 2 || parts.size() > 3)
        return false;
    double v[3] = {0, 0, 0};
    for (qsizetype k = 0; k < parts.size(); ++k) {
        const QByteArray b = parts[k].trimmed().toLatin1();
        const auto r = std::from_chars(b.constData(), b.constData() + b.size(), v[k]);
        if (b.isEmpty() || r.ec != std::errc() || r.ptr != b.constData() + b.size())
            return false;
    }
    p = {v[0], v[1], v[2]};
    return true;
}

// Keyins that act at once and leave the active command as it is.
bool IsImmediate(const QString& key)
{
    for (const char* w : {"MBE1", "ECHO", "NOECHO", "MARK", "POPSET", "UPDATE", "ACTIVE", "TEXTSTYLESET", "SET"})
        if (Starts(key, w))
            return true;
    static const QRegularExpression assignment(QStringLiteral("^[A-Z]{2}=")); // th=, tw=, ac=, lv=, co=, wt=
    return assignment.match(key).hasMatch();
}

} // namespace

KeyinStream::KeyinStream(SimState& sim) : sim_(sim), alive_(std::make_shared<int>(0))
{
    session_.keyin = [this](const QString& text) { sim_.SendKeyin(text); };
    session_.dataPoint = [this](const Point3& p, int view) { DataPoint(p, view); };
    session_.reset = [this] { Reset(); };
    session_.startDefault = [this] { StartDefault(); };
}

KeyinStream::~KeyinStream() = default;

void KeyinStream::Run(const QByteArray& bytes)
{
    Run(os::FromCp1250(bytes));
}

void KeyinStream::Run(const QString& line)
{
    for (const QString& keyin : SplitKeyins(line))
        One(keyin);
}

void KeyinStream::Error(const QString& text)
{
    sim_.journal.Add(QStringLiteral("error ") + QuoteText(text));
}

void KeyinStream::One(const QString& keyin)
{
    const QString key = keyin.toUpper().simplified();
    if (keyin.startsWith(QLatin1Char('@'))) {
        const QString path = Native(Unquoted(keyin.mid(1)));
        QString text;
        if (depth_ >= kMaxNesting) {
            Error(QStringLiteral("keyin files nested too deeply: ") + path);
            return;
        }
        if (!os::ReadTextFile(path, text)) {
            Error(QStringLiteral("cannot read keyin file ") + path);
            return;
        }
        ++depth_;
        for (const QString& line : os::SplitLines(text))
            Run(line);
        --depth_;
        return;
    }
    if (Starts(key, "MACRO")) {
        Macro(keyin.mid(5).trimmed());
        return;
    }
    if (Starts(key, "VBA")) {
        const QString rest = keyin.mid(3).trimmed();
        const qsizetype blank = rest.indexOf(QLatin1Char(' '));
        Vba(rest.left(blank < 0 ? rest.size() : blank).toUpper(), blank < 0 ? QString() : rest.mid(blank + 1).trimmed());
        return;
    }
    if (key.startsWith(QLatin1String("XY="))) {
        Point3 p;
        if (ParseXy(keyin.mid(3), p))
            DataPoint(p, 1);
        else
            Error(QStringLiteral("bad point ") + keyin);
        return;
    }
    if (key == QLatin1String("RESET")) {
        Reset();
        return;
    }
    if (key == QLatin1String("MARK")) {
        SetMark();
        return;
    }
    if (key == QLatin1String("UNDO MARK")) {
        UndoMark();
        return;
    }
    if (key == QLatin1String("NULL") || key == QLatin1String("NOCOMMAND") || key == QLatin1String("CHOOSE ELEMENT")) {
        StartDefault();
        return;
    }
    if (key == QLatin1String("CLOSE") || key == QLatin1String("CLOSE ELEMENT")) {
        if (Starts(commandKey_, "PLACE FENCE") && points_.size() >= 3) {
            if (Document* d = sim_.drawing.Active())
                d->fence = points_;
            sim_.journal.Add(QStringLiteral("fence %1 points").arg(points_.size()));
            points_.clear();
        }
        return;
    }
    if (key.startsWith(QLatin1String("AR="))) { // the active cell, placed relative
        sim_.ustnActive.insert(QStringLiteral("AC"), keyin.mid(3).trimmed());
        Start(QStringLiteral("place cell relative"));
        return;
    }
    if (key == QLatin1String("P,PTEXT")) {
        Start(QStringLiteral("place text"));
        return;
    }
    if (Starts(key, "LEVEL CREATE")) {
        QString name = keyin.simplified().mid(13).trimmed();
        if (name.size() >= 2 && name.startsWith(QLatin1Char('"')) && name.endsWith(QLatin1Char('"')))
            name = name.mid(1, name.size() - 2);
        if (Document* d = sim_.drawing.Active(); d && !name.isEmpty() && !d->tables.levels.contains(name, Qt::CaseInsensitive)) {
            d->tables.levels << name;
            d->tables.modified = true;
            sim_.journal.Add(QStringLiteral("level created ") + QuoteText(name));
        }
        return;
    }
    if (IsImmediate(key)) {
        // "th=2.5", "active txj=lb" and "active angle 90": the setting's name and its value.
        const QString simple = keyin.simplified();
        const qsizetype eq = simple.indexOf(QLatin1Char('='));
        if (eq > 0) {
            const QString name = simple.left(eq).trimmed().toUpper(), value = simple.mid(eq + 1).trimmed();
            if (NoteUstnSetting(sim_, name, value))
                settings_[name] = value;
        } else if (Starts(key, "ACTIVE")) {
            const QStringList words = simple.split(QLatin1Char(' '));
            if (words.size() >= 3) {
                const QString name = (words[0] + QLatin1Char(' ') + words[1]).toUpper(), value = words.mid(2).join(QLatin1Char(' '));
                settings_[name] = value;
                NoteUstnSetting(sim_, name, value);
            }
        }
        return;
    }
    if (Starts(commandKey_, "PLACE TEXT") && !Starts(key, "PLACE") && !Starts(key, "RASTER") && !Starts(key, "PAN") &&
        !Starts(key, "WINDOW") && !Starts(key, "ZOOM")) {
        pendingText_ = key.startsWith(QLatin1String("T,")) ? keyin.mid(2) : keyin;
        return;
    }
    if (Starts(key, "RASTER DETACH")) {
        const QString path = Native(Unquoted(keyin.trimmed().mid(13)));
        Document* d = sim_.drawing.Active();
        if (!d)
            return;
        const auto before = d->rasters.size();
        for (size_t i = d->rasters.size(); i-- > 0;)
            if (d->rasters[i].path.compare(path, Qt::CaseInsensitive) == 0)
                UstnDetach(sim_, i);
        std::erase_if(d->elements, [&](const Element& e) {
            return e.type == QLatin1String("RASTER") && e.text.compare(path, Qt::CaseInsensitive) == 0;
        });
        if (d->rasters.size() == before)
            Error(QStringLiteral("no raster ") + path);
        return;
    }
    Start(keyin);
}

void KeyinStream::SetMark()
{
    const Document* d = sim_.drawing.Active();
    if (!d)
        return Error(QStringLiteral("no design file"));
    mark_ = Mark{d->serial, d->elements, d->rasters};
    for (Raster& r : mark_->rasters)
        r.lock.reset();
    sim_.journal.Add(QStringLiteral("mark"));
}

// The elements and rasters of the mark come back; rasters detached since then lock their files again.
void KeyinStream::UndoMark()
{
    Document* d = sim_.drawing.Active();
    if (!d || !mark_ || mark_->serial != d->serial)
        return Error(QStringLiteral("no mark"));
    while (!d->rasters.empty())
        sim_.drawing.DetachRaster(d->rasters.size() - 1);
    for (const Raster& r : mark_->rasters)
        sim_.drawing.AttachRaster(r);
    d->elements = mark_->elements;
    mark_.reset();
    sim_.journal.Add(QStringLiteral("undo mark"));
}

void KeyinStream::Start(const QString& command)
{
    command_ = command.trimmed();
    commandKey_ = command_.toUpper().simplified();
    points_.clear();
    if (Starts(commandKey_, "RASTER ATTACH INTERACTIVE")) {
        const QString path = Native(Unquoted(command_.simplified().mid(26)));
        if (!QFileInfo(path).isFile())
            Error(QStringLiteral("raster file not found: ") + path);
    }
}

void KeyinStream::StartDefault()
{
    sim_.journal.Add(QStringLiteral("default command"));
    if (Starts(commandKey_, "PLACE SMARTLINE"))
        Reset();
    command_.clear();
    commandKey_.clear();
    points_.clear();
}

void KeyinStream::AddElement(Element e)
{
    StampUstnElement(sim_, e);
    if (sim_.drawing.Add(e))
        sim_.journal.Add(QStringLiteral("element %1 %2 points").arg(e.type).arg(e.points.size()));
}

void KeyinStream::DataPoint(const Point3& p, int view)
{
    sim_.journal.Add(QStringLiteral("datapoint %1 %2 %3 view=%4").arg(FormatNumber(p.x), FormatNumber(p.y), FormatNumber(p.z)).arg(view));
    const QString& k = commandKey_;
    if (Starts(k, "PLACE FENCE")) {
        Document* d = sim_.drawing.Active();
        if (points_.empty() && d)
            d->fence.clear(); // the first point of a new fence drops the one defined
        points_.push_back(p);
        const auto mode = session_.appVariables.find(QStringLiteral("msToolSettings.fence.placeMode"));
        const bool block = mode == session_.appVariables.end() || mode->second.trimmed() == QLatin1String("0");
        if (block && points_.size() == 2) {
            if (d)
                d->fence = points_;
            sim_.journal.Add(QStringLiteral("fence block"));
            points_.clear();
        } else if (!block && points_.size() >= 4 && points_.back() == points_.front()) {
            points_.pop_back();
            if (d)
                d->fence = points_;
            sim_.journal.Add(QStringLiteral("fence %1 points").arg(points_.size()));
            points_.clear();
        }
    } else if (Starts(k, "PLACE LINE")) {
        points_.push_back(p);
        if (points_.size() == 2) {
            Element e;
            e.type = QStringLiteral("LINE");
            e.points = points_;
            AddElement(e);
            points_.erase(points_.begin());
        }
    } else if (Starts(k, "PLACE SMARTLINE")) {
        points_.push_back(p);
    } else if (Starts(k, "PLACE BLOCK")) {
        points_.push_back(p);
        if (points_.size() == 2) {
            const Point3 a = points_[0], b = points_[1];
            Element e;
            e.type = QStringLiteral("SHAPE");
            e.points = {a, {a.x, b.y, a.z}, b, {b.x, a.y, a.z}};
            e.placement.closed = true;
            AddElement(e);
            points_.clear();
        }
    } else if (Starts(k, "PLACE CELL")) {
        Element e;
        e.type = QStringLiteral("CELL");
        e.block = sim_.ustnActive.value(QStringLiteral("AC"));
        e.points = {p};
        AddElement(e);
    } else if (Starts(k, "PLACE TEXT")) {
        if (!pendingText_.isEmpty()) {
            Element e;
            e.type = QStringLiteral("TEXT");
            e.text = pendingText_;
            e.points = {p};
            AddElement(e);
            pendingText_.clear();
        }
    } else if (Starts(k, "RASTER ATTACH INTERACTIVE")) {
        const QString path = Native(Unquoted(command_.simplified().mid(26)));
        points_.push_back(p);
        if (points_.size() == 2) {
            Document* d = sim_.drawing.Active();
            if (d && QFileInfo(path).isFile()) {
                const Point3 a = points_[0], b = points_[1];
                Raster r;
                r.path = path;
                r.x = std::min(a.x, b.x), r.y = std::min(a.y, b.y);
                r.width = std::fabs(b.x - a.x), r.height = std::fabs(b.y - a.y);
                UstnAttach(sim_, std::move(r));
                Element e;
                e.type = QStringLiteral("RASTER");
                e.text = path;
                e.points = points_;
                // After the end of the file, past elements that detaches removed.
                for (const Element& other : d->elements)
                    e.filePos = std::max(e.filePos, other.filePos + 512);
                AddElement(e);
            }
            StartDefault();
        }
    } else if (Starts(k, "PAN VIEW")) {
        if (Document* d = sim_.drawing.Active())
            ZoomToCenter(*d, sim_.journal, p);
    } else if (Starts(k, "WINDOW AREA")) {
        points_.push_back(p);
        if (points_.size() == 2) {
            if (Document* d = sim_.drawing.Active())
                ZoomToWindow(*d, sim_.journal, points_[0], points_[1]);
            points_.clear();
        }
    } else {
        points_.push_back(p);
    }
}

void KeyinStream::Reset()
{
    sim_.journal.Add(QStringLiteral("reset"));
    if (Starts(commandKey_, "PLACE SMARTLINE") && points_.size() >= 2) {
        Element e;
        e.type = points_.size() == 2 ? QStringLiteral("LINE") : QStringLiteral("LINESTRING");
        e.points = points_;
        AddElement(e);
    }
    points_.clear();
}

void KeyinStream::Macro(const QString& argument)
{
    const QString path = Native(Unquoted(argument));
    if (depth_ >= kMaxNesting) {
        Error(QStringLiteral("macros nested too deeply: ") + path);
        return;
    }
    if (!QFileInfo(path).isFile()) {
        Error(QStringLiteral("macro not found: ") + path);
        return;
    }
    const QString compiled = path.endsWith(QLatin1String(".bas"), Qt::CaseInsensitive) ? path.chopped(1) : path + QStringLiteral(".ba");
    {
        QFile f(compiled);
        if (f.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
            f.write("compiled MicroStation BASIC macro\r\n");
            f.close();
            sim_.NoteFileWritten(compiled);
        }
    }
    if (const std::optional<int64_t> delay = sim_.faults.TakeMacroDelay(QFileInfo(path).completeBaseName())) {
        // Run later from the text as it is now: the sender may replace or delete the file meanwhile.
        QFile f(path);
        const QString source = f.open(QIODevice::ReadOnly) ? os::DecodeText(f.readAll()) : QString();
        const QString name = QFileInfo(path).fileName();
        sim_.journal.Add(QStringLiteral("basic %1 runs in %2 ms").arg(name).arg(*delay));
        sim_.Later(*delay, [alive = std::weak_ptr<int>(alive_), this, source, name] {
            if (alive.lock())
                basic::RunMacroSource(sim_, session_, source, name, limits_);
        });
        return;
    }
    std::vector<os::FileLock> held;
    for (const QString& file : {path, compiled}) {
        os::FileLock lock;
        if (lock.Lock(file, os::FileLock::Kind::Shared))
            held.push_back(std::move(lock));
    }
    ++depth_;
    basic::RunMacroFile(sim_, session_, path, limits_);
    --depth_;
    const int holdMs = sim_.profile.macroLockHoldMs;
    if (holdMs <= 0 || !QCoreApplication::instance())
        return; // the locks go with `held`
    locks_ = std::move(held);
    QTimer::singleShot(holdMs, [alive = std::weak_ptr<int>(alive_), this] {
        if (alive.lock())
            locks_.clear();
    });
}

void KeyinStream::Vba(const QString& verb, const QString& argument)
{
    if (sim_.profile.vba == Profile::Vba::Absent) {
        Error(QStringLiteral("VBA is not available"));
        return;
    }
    try {
        if (verb == QLatin1String("LOAD"))
            LoadProject(sim_, Native(Unquoted(argument)));
        else if (verb == QLatin1String("UNLOAD"))
            UnloadProject(sim_, Native(Unquoted(argument)));
        else if (verb == QLatin1String("RUN"))
            RunMacro(sim_, Unquoted(argument));
        else
            Error(QStringLiteral("unknown VBA keyin ") + verb);
    } catch (const automation::Error& e) {
        Error(e.text());
    }
}

} // namespace cadsim
