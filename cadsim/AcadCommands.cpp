#include "cadsim/AcadCommands.h"

#include "cadsim/objects/AcadDrawing.h"
#include "cadsim/objects/AcadRasters.h"

#include <charconv>
#include <cmath>
#include <numbers>

namespace cadsim {

namespace {

using Prompt = CommandLine::Prompt;

bool Number(const QString& text, double& value)
{
    const QByteArray b = text.trimmed().toLatin1();
    if (b.isEmpty())
        return false;
    const auto r = std::from_chars(b.constData(), b.constData() + b.size(), value);
    return r.ec == std::errc() && r.ptr == b.constData() + b.size();
}

bool PointToken(const QString& token, Point3& p)
{
    const QStringList parts = token.split(QLatin1Char(','));
    if (parts.size() < 2 || parts.size() > 3)
        return false;
    double v[3] = {0, 0, 0};
    for (qsizetype i = 0; i < parts.size(); ++i)
        if (!Number(parts[i], v[i]))
            return false;
    p = {v[0], v[1], v[2]};
    return true;
}

QString Option(QString token)
{
    while (token.startsWith(QLatin1Char('_')))
        token.remove(0, 1);
    return token.toUpper();
}

Document* Active(CommandLine& line)
{
    return line.sim().drawing.Active();
}

// Takes the answers of a refused command up to the empty one.
class RefusedPrompt final : public Prompt {
public:
    bool Take(CommandLine&, const QString& token) override { return token.isEmpty(); }
};

class LinePrompt final : public Prompt {
public:
    bool Take(CommandLine& line, const QString& token) override
    {
        Point3 p;
        if (token.isEmpty())
            return true;
        if (!PointToken(token, p)) {
            line.Note(QStringLiteral("Invalid point."));
            return false;
        }
        if (last_ && Active(line)) {
            Element e = NewAcadEntity(*Active(line), QStringLiteral("LINE"));
            e.points = {*last_, p};
            AddAcadEntity(line.sim(), std::move(e));
        }
        last_ = p;
        return false;
    }

private:
    std::optional<Point3> last_;
};

class RectanglePrompt final : public Prompt {
public:
    bool Take(CommandLine& line, const QString& token) override
    {
        Point3 p;
        if (!PointToken(token, p)) {
            line.Note(QStringLiteral("Invalid point."));
            return token.isEmpty();
        }
        if (!first_) {
            first_ = p;
            return false;
        }
        if (Document* d = Active(line)) {
            Element e = NewAcadEntity(*d, QStringLiteral("LWPOLYLINE"));
            e.points = {{first_->x, first_->y, 0}, {first_->x, p.y, 0}, {p.x, p.y, 0}, {p.x, first_->y, 0}};
            e.placement.closed = true;
            AddAcadEntity(line.sim(), std::move(e));
        }
        return true;
    }

private:
    std::optional<Point3> first_;
};

class UndoPrompt final : public Prompt {
public:
    bool Take(CommandLine& line, const QString& token) override
    {
        Document* d = Active(line);
        const QString o = Option(token);
        if (!d || o.isEmpty())
            return true;
        if (o == QLatin1String("MARK") || o == QLatin1String("M")) {
            MarkForUndo(line.sim());
        } else if (o == QLatin1String("BEGIN") || o == QLatin1String("BE")) {
            d->tables.undoMarks.push_back(d->elements.size());
        } else if (o == QLatin1String("END") || o == QLatin1String("E")) {
            if (!d->tables.undoMarks.empty()) {
                d->tables.undoGroups.push_back(d->tables.undoMarks.back());
                d->tables.undoMarks.pop_back();
            }
        } else if (o == QLatin1String("BACK") || o == QLatin1String("B")) {
            UndoBack(line.sim());
        }
        return true;
    }
};

const QMap<QString, int>& TextOptions()
{
    static const QMap<QString, int> options{{"TL", 6},  {"TC", 7},  {"TR", 8},  {"ML", 9}, {"MC", 10}, {"MR", 11},
                                            {"BL", 12}, {"BC", 13}, {"BR", 14}, {"C", 1},  {"R", 2},   {"L", -1}};
    return options;
}

// _-TEXT: [J option] point, [height], rotation, one text; _TEXT takes text lines up to an empty one.
// The text is taken as it stands unless TEXTEVAL is 1, where "(" and "!" are AutoLISP.
class TextPrompt final : public Prompt {
public:
    explicit TextPrompt(bool lines) : lines_(lines) {}
    bool TakesText() const override { return step_ == Step::Text; }
    bool Literal() const override { return step_ == Step::Text && !evaluated_; }
    bool Take(CommandLine& line, const QString& token) override
    {
        Document* d = Active(line);
        if (!d)
            return true;
        switch (step_) {
        case Step::Start:
            if (Option(token) == QLatin1String("J")) {
                step_ = Step::Justify;
                return false;
            }
            [[fallthrough]];
        case Step::Point:
            if (!PointToken(token, point_)) {
                line.Note(QStringLiteral("Invalid point."));
                return token.isEmpty();
            }
            step_ = d->tables.styleHeight == 0 ? Step::Height : Step::Rotation;
            height_ = d->tables.styleHeight;
            return false;
        case Step::Justify:
            alignment_ = TextOptions().value(Option(token), -2);
            if (alignment_ == -2) {
                line.Note(QStringLiteral("Invalid option keyword."));
                return true;
            }
            step_ = Step::Point;
            return false;
        case Step::Height:
            height_ = d->variables.value(QStringLiteral("TEXTSIZE"), Variant(2.5)).toDouble();
            if (!token.isEmpty() && !Number(token, height_)) {
                line.Note(QStringLiteral("Requires numeric distance."));
                return true;
            }
            step_ = Step::Rotation;
            return false;
        case Step::Rotation:
            if (!token.isEmpty() && !Number(token, rotation_)) {
                line.Note(QStringLiteral("Requires valid numeric angle."));
                return true;
            }
            step_ = Step::Text;
            evaluated_ = d->variables.value(QStringLiteral("TEXTEVAL")).toInt32() == 1;
            return false;
        case Step::Text:
            if (token.isEmpty() || !lines_) {
                if (!token.isEmpty())
                    Place(line, *d, token);
                return true;
            }
            Place(line, *d, token);
            point_.y -= height_ * 1.5;
            return false;
        }
        return true;
    }

private:
    void Place(CommandLine& line, const Document& d, const QString& text)
    {
        Element e = NewAcadEntity(d, QStringLiteral("TEXT"));
        e.text = text;
        e.points = {point_};
        e.placement.height = height_;
        e.placement.rotation = rotation_ * std::numbers::pi / 180;
        e.placement.alignment = alignment_;
        if (alignment_ != -1)
            e.placement.alignmentPoint = point_;
        AddAcadEntity(line.sim(), std::move(e));
    }
    enum class Step { Start, Justify, Point, Height, Rotation, Text };
    bool lines_;
    bool evaluated_ = false;
    Step step_ = Step::Start;
    Point3 point_;
    double height_ = 0, rotation_ = 0;
    int alignment_ = -1;
};

// _-INSERT: name, then _X, _Y and _ROTATE (or _R) with their values, then the point.
class InsertPrompt final : public Prompt {
public:
    bool Take(CommandLine& line, const QString& token) override
    {
        Document* d = Active(line);
        if (!d)
            return true;
        if (name_.isEmpty()) {
            if (token.isEmpty())
                return false; // the Enter after a (command "_INSERT") expression
            QString path = token;
            path.replace(QLatin1String("\\\\"), QLatin1String("\\"));
            name_ = DefineBlock(line.sim(), *d, path, &loaded_);
            if (name_.isEmpty()) {
                line.Note(QStringLiteral("Block \"%1\" not found.").arg(token));
                return true;
            }
            return false;
        }
        if (pending_) {
            double v = 0;
            QString text = token;
            if (text.endsWith(QLatin1Char('d'), Qt::CaseInsensitive))
                text.chop(1);
            if (!Number(text, v)) {
                line.Note(QStringLiteral("Requires a number."));
                return true;
            }
            *pending_ = v;
            pending_ = nullptr;
            return false;
        }
        const QString o = Option(token);
        if (o == QLatin1String("X") || o == QLatin1String("Y") || o == QLatin1String("S"))
            pending_ = o == QLatin1String("Y") ? &scaleY_ : &scaleX_;
        else if (o == QLatin1String("ROTATE") || o == QLatin1String("R"))
            pending_ = &rotation_;
        if (pending_)
            return false;
        Point3 p;
        if (!PointToken(token, p)) {
            line.Note(QStringLiteral("Invalid point or option keyword."));
            return token.isEmpty();
        }
        Element e = NewAcadEntity(*d, QStringLiteral("INSERT"));
        e.block = name_;
        e.points = {p};
        e.placement.scale = scaleX_;
        e.placement.rotation = rotation_ * std::numbers::pi / 180;
        if (loaded_)
            e.placement.file = d->tables.blocks.value(name_);
        AddAcadEntity(line.sim(), std::move(e));
        return true;
    }

private:
    QString name_;
    bool loaded_ = false;
    double scaleX_ = 1, scaleY_ = 1, rotation_ = 0;
    double* pending_ = nullptr;
};

// _-LAYER: _N names, _S name, _C colour name ...; an empty answer ends it.
class LayerPrompt final : public Prompt {
public:
    bool Take(CommandLine& line, const QString& token) override
    {
        Document* d = Active(line);
        if (!d)
            return true;
        if (!option_.isEmpty()) {
            const QString o = option_;
            option_.clear();
            if (o == QLatin1String("N") || o == QLatin1String("M")) {
                for (const QString& name : token.split(QLatin1Char(','), Qt::SkipEmptyParts))
                    if (!d->tables.layers.contains(name, Qt::CaseInsensitive)) {
                        d->tables.layers << name;
                        d->tables.modified = true;
                    }
                if (o == QLatin1String("M"))
                    d->variables.insert(QStringLiteral("CLAYER"), Variant(token));
            } else if (o == QLatin1String("S")) {
                if (d->tables.layers.contains(token, Qt::CaseInsensitive))
                    d->variables.insert(QStringLiteral("CLAYER"), Variant(token));
                else
                    line.Note(QStringLiteral("Cannot find layer \"%1\".").arg(token));
            }
            return false;
        }
        if (token.isEmpty()) {
            if (started_)
                return true;
            started_ = true; // the Enter after a (command "_layer") expression
            return false;
        }
        started_ = true;
        option_ = Option(token);
        return false;
    }

private:
    QString option_;
    bool started_ = false;
};

// One answer that sets a variable (CECOLOR, CELWEIGHT, CELTYPE, TEXTSIZE).
class VariablePrompt final : public Prompt {
public:
    explicit VariablePrompt(QString variable) : variable_(std::move(variable)) {}
    bool Take(CommandLine& line, const QString& token) override
    {
        Document* d = Active(line);
        if (!d || token.isEmpty())
            return true;
        if (variable_ == QLatin1String("CELTYPE")) {
            if (!d->tables.linetypes.contains(token, Qt::CaseInsensitive)) {
                line.Note(QStringLiteral("Cannot find linetype \"%1\".").arg(token));
                return true;
            }
            d->variables.insert(variable_, Variant(token));
        } else if (variable_ == QLatin1String("CECOLOR")) {
            d->variables.insert(variable_, Variant(token.toUpper()));
        } else {
            double v = 0;
            if (!Number(token, v)) {
                line.Note(QStringLiteral("Requires a number."));
                return true;
            }
            d->variables.insert(variable_, variable_ == QLatin1String("CELWEIGHT") ? Variant(int32_t(std::lround(v))) : Variant(v));
        }
        return true;
    }

private:
    QString variable_;
};

// _EXPLODE: _L takes the last entity; a block reference goes, its parts are not modelled.
class ExplodePrompt final : public Prompt {
public:
    bool Take(CommandLine& line, const QString& token) override
    {
        Document* d = Active(line);
        if (!d || token.isEmpty())
            return true;
        if (Option(token) == QLatin1String("L") && !d->elements.empty() && d->elements.back().type == QLatin1String("INSERT")) {
            line.Note(QStringLiteral("exploded ") + d->elements.back().handle);
            ExplodeImageBlock(line.sim(), d->elements.back());
            d->elements.pop_back();
        }
        return false;
    }
};

// .STYLE: name, font, height, then five more answers.
class StylePrompt final : public Prompt {
public:
    bool Take(CommandLine& line, const QString& token) override
    {
        Document* d = Active(line);
        if (!d)
            return true;
        if (++answers_ == 3) {
            double h = 0;
            if (Number(token, h))
                d->tables.styleHeight = h;
        }
        return answers_ >= 8;
    }

private:
    int answers_ = 0;
};

// -IMAGE: _A file, insertion point, scale (the width in drawing units), rotation in degrees; _D, _R or
// _U with the image definition's name (detach, reload, unload).
class ImagePrompt final : public Prompt {
public:
    bool Take(CommandLine& line, const QString& token) override
    {
        if (token.isEmpty() && answers_.isEmpty())
            return option_.isEmpty() ? false : true;
        if (option_.isEmpty()) {
            option_ = Option(token).left(1);
            if (option_ != QLatin1String("A") && option_ != QLatin1String("D") && option_ != QLatin1String("R") &&
                option_ != QLatin1String("U")) {
                line.Note(QStringLiteral("Invalid option keyword."));
                return true;
            }
            return false;
        }
        answers_ << token;
        if (option_ != QLatin1String("A")) {
            const int n = option_ == QLatin1String("D") ? DetachImagesNamed(line.sim(), token)
                          : option_ == QLatin1String("R") ? ReloadImagesNamed(line.sim(), token)
                                                          : 1;
            if (option_ == QLatin1String("U"))
                line.sim().journal.Add(QStringLiteral("image unload ") + QuoteText(token));
            if (n == 0)
                line.Note(QStringLiteral("Image \"%1\" not found.").arg(token));
            return true;
        }
        if (answers_.size() < 4)
            return false;
        Point3 at;
        double scale = 0, degrees = 0;
        if (!PointToken(answers_[1], at) || !Number(answers_[2], scale) || !Number(answers_[3], degrees) ||
            !AttachAcadImage(line.sim(), answers_[0], at, scale, degrees * std::numbers::pi / 180))
            line.Note(QStringLiteral("Image not attached: ") + answers_[0]);
        return true;
    }

private:
    QString option_;
    QStringList answers_;
};

} // namespace

bool StartDrawingCommand(CommandLine& line, const QString& name, std::unique_ptr<Prompt>& prompt)
{
    std::unique_ptr<Prompt> p;
    if (name == QLatin1String("LINE") || name == QLatin1String("L"))
        p = std::make_unique<LinePrompt>();
    else if (name == QLatin1String("RECTANGLE") || name == QLatin1String("RECTANG"))
        p = std::make_unique<RectanglePrompt>();
    else if (name == QLatin1String("UNDO"))
        p = std::make_unique<UndoPrompt>();
    else if (name == QLatin1String("-TEXT") || name == QLatin1String("TEXT"))
        p = std::make_unique<TextPrompt>(name == QLatin1String("TEXT"));
    else if (name == QLatin1String("-INSERT") || name == QLatin1String("INSERT"))
        p = std::make_unique<InsertPrompt>();
    else if (name == QLatin1String("-LAYER") || name == QLatin1String("LAYER"))
        p = std::make_unique<LayerPrompt>();
    else if (name == QLatin1String("-COLOR") || name == QLatin1String("COLOR"))
        p = std::make_unique<VariablePrompt>(QStringLiteral("CECOLOR"));
    else if (name == QLatin1String("CELWEIGHT") || name == QLatin1String("CELTYPE") || name == QLatin1String("TEXTSIZE"))
        p = std::make_unique<VariablePrompt>(name);
    else if (name == QLatin1String("EXPLODE"))
        p = std::make_unique<ExplodePrompt>();
    else if (name == QLatin1String("-IMAGE"))
        p = std::make_unique<ImagePrompt>();
    else if (name == QLatin1String("STYLE"))
        p = std::make_unique<StylePrompt>();
    else
        return false;
    if (line.sim().faults.Raises(QStringLiteral("command ") + name)) {
        line.Note(QStringLiteral("command %1 refused").arg(name));
        p = std::make_unique<RefusedPrompt>();
    }
    prompt = std::move(p);
    return true;
}

} // namespace cadsim
