/*
 * Keeps the open documents in one vector and the active one as an index into it, with -1 for none.
 * Variables, new elements, rasters and extents go through Active() and give up when it returns
 * nullptr. One counter, nextId_, runs across the documents and feeds element ids, handles and
 * raster ids, so ReserveHandle has to run before a new number is taken. Document, element and
 * raster pointers handed out here point into vectors and last only until the vector in question
 * changes.
 */
#include "cadsim/model/Drawing.h"

#include <algorithm>

namespace cadsim {

Document& Drawing::Open(const QString& fullName)
{
    for (size_t i = 0; i < documents_.size(); ++i)
        if (documents_[i].fullName.compare(fullName, Qt::CaseInsensitive) == 0) {
            active_ = static_cast<int>(i);
            return documents_[i];
        }
    Document d;
    d.fullName = fullName;
    d.variables = defaults_;
    d.serial = nextSerial_++;
    documents_.push_back(std::move(d));
    active_ = static_cast<int>(documents_.size()) - 1;
    return documents_.back();
}

bool Drawing::Close(const QString& fullName)
{
    for (size_t i = 0; i < documents_.size(); ++i)
        if (documents_[i].fullName.compare(fullName, Qt::CaseInsensitive) == 0) {
            documents_.erase(documents_.begin() + static_cast<std::ptrdiff_t>(i));
            // After the erase, the following document has slid into place i, so i itself names the
            // next one, and the minimum covers closing the last. With three documents, closing
            // index 0 activates index 0, and closing index 2 gives min(2, 1) = 1.
            active_ = documents_.empty() ? -1 : std::min<int>(static_cast<int>(i), static_cast<int>(documents_.size()) - 1);
            return true;
        }
    return false;
}

bool Drawing::Activate(const QString& fullName)
{
    for (size_t i = 0; i < documents_.size(); ++i)
        if (documents_[i].fullName.compare(fullName, Qt::CaseInsensitive) == 0) {
            active_ = static_cast<int>(i);
            return true;
        }
    return false;
}

Document* Drawing::Active()
{
    return active_ >= 0 ? &documents_[static_cast<size_t>(active_)] : nullptr;
}

const Document* Drawing::Active() const
{
    return active_ >= 0 ? &documents_[static_cast<size_t>(active_)] : nullptr;
}

Element* ElementByHandle(Document& d, const QString& handle)
{
    Document::HandleIndex& index = d.handleIndex;
    const QString key = handle.toUpper();
    // The first pass extends the index with newly appended elements and tries it; the second
    // starts from nothing, which finds elements that moved after a removal or whose handle was
    // changed. A list shorter than the indexed count forces the rebuild at once.
    for (int pass = 0; pass < 2; ++pass) {
        if (pass == 1 || index.indexed > d.elements.size()) {
            index.at.clear();
            index.indexed = 0;
        }
        for (; index.indexed < d.elements.size(); ++index.indexed) {
            const QString indexed = d.elements[index.indexed].handle.toUpper();
            // Keeping the earlier place makes duplicate handles lead to the first element that has
            // them.
            if (!index.at.contains(indexed))
                index.at.insert(indexed, index.indexed);
        }
        // An entry is only a hint: elements may have been removed or replaced since it was made.
        const auto it = index.at.constFind(key);
        // The bounds check comes first because a stale entry may point past the end; the handle
        // comparison then catches a place now taken by another element.
        if (it != index.at.constEnd() && *it < d.elements.size() &&
            d.elements[*it].handle.compare(handle, Qt::CaseInsensitive) == 0)
            return &d.elements[*it];
    }
    return nullptr;
}

Document* Drawing::BySerial(int serial)
{
    for (Document& d : documents_)
        if (d.serial == serial)
            return &d;
    return nullptr;
}

std::optional<Variant> Drawing::Variable(const QString& name) const
{
    const Document* d = Active();
    if (!d)
        return std::nullopt;
    const auto it = d->variables.constFind(name.toUpper());
    if (it == d->variables.constEnd())
        return std::nullopt;
    return *it;
}

bool Drawing::SetVariable(const QString& name, const Variant& value)
{
    Document* d = Active();
    if (!d)
        return false;
    d->variables.insert(name.toUpper(), value.deref());
    return true;
}

bool Drawing::Add(Element element)
{
    Document* d = Active();
    if (!d)
        return false;
    // Runs before the id is taken so that the count is already past the caller's handle. With the
    // count at 1000, handle "3E8" (1000) moves it to 1001, and an element without an id gets 1001.
    // With no handle either, the id is 1000 and the handle "3E8".
    ReserveHandle(element.handle);
    const int64_t id = nextId_++;
    if (element.id == 0)
        element.id = id;
    if (element.handle.isEmpty())
        element.handle = QString::number(element.id, 16).toUpper();
    // Made-up positions grow by 512 with the element's place: 512 for the first, 1024 for the
    // second.
    if (element.filePos == 0)
        element.filePos = static_cast<int64_t>(d->elements.size() + 1) * 512;
    d->elements.push_back(std::move(element));
    return true;
}

void Drawing::ReserveHandle(const QString& handle)
{
    bool hex = false;
    const qlonglong value = handle.toLongLong(&hex, 16);
    // An empty or non-hexadecimal handle fails to parse and leaves the count alone, as does one
    // below it.
    if (hex && value >= nextId_)
        nextId_ = value + 1;
}

Raster* Drawing::AttachRaster(Raster raster)
{
    Document* d = Active();
    if (!d)
        return nullptr;
    ReserveHandle(raster.handle);
    if (raster.id == 0) {
        // A handle just taken from the count already has the next place in the order.
        bool hex = false;
        const qlonglong value = raster.handle.toLongLong(&hex, 16);
        // After NewHandle turned 1000 into "3E8" the count is 1001, so a raster with that handle
        // gets id 1000 and uses up no second number. An empty or older handle takes the next
        // number instead.
        raster.id = hex && value == nextId_ - 1 ? value : nextId_++;
    }
    raster.lock = std::make_shared<os::FileLock>();
    raster.lock->Lock(raster.path, os::FileLock::Kind::Shared);
    d->rasters.push_back(std::move(raster));
    return &d->rasters.back();
}

bool Drawing::DetachRaster(size_t index)
{
    Document* d = Active();
    if (!d || index >= d->rasters.size())
        return false;
    d->rasters.erase(d->rasters.begin() + static_cast<std::ptrdiff_t>(index));
    return true;
}

std::optional<std::pair<Point3, Point3>> Drawing::Extents() const
{
    const Document* d = Active();
    if (!d)
        return std::nullopt;
    std::optional<std::pair<Point3, Point3>> box;
    for (const Element& e : d->elements)
        for (const Point3& p : e.points) {
            // The first point seeds both corners; starting from zeros would pull the origin into
            // the box.
            if (!box) {
                box = std::make_pair(p, p);
                continue;
            }
            box->first = {std::min(box->first.x, p.x), std::min(box->first.y, p.y), std::min(box->first.z, p.z)};
            box->second = {std::max(box->second.x, p.x), std::max(box->second.y, p.y), std::max(box->second.z, p.z)};
        }
    return box;
}

} // namespace cadsim
