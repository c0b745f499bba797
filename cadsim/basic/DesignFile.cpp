/*
 * Presents the active document's elements through design file positions, sizes and levels. Refresh
 * builds two tables, the top-level indexes of each model in file order and a number for each layer
 * name; At and LevelOf call it before reading them, and SizeOf reaches it through At. Get, Find
 * and PositionOf walk the document directly, following component index paths. Returned pointers
 * and indexes refer into the document's element list, so they hold only while that list is
 * unchanged.
 */
#include "cadsim/basic/DesignFile.h"

#include "cadsim/model/UstnTypes.h"

#include <algorithm>

namespace cadsim::basic {

namespace {

constexpr int64_t kLastElementSize = 512;
constexpr int64_t kComponentSize = 4;

// Counts components depth first, a parent before its children, up to and including the target. For
// path {1}, where component 0 has two children, the visits are 0, 0.0, 0.1 and 1, so counter ends
// at 4 and PositionOf adds 16 bytes.
void Collect(const Element& e, const ElementRef& target, ElementRef& at, int64_t& counter, bool& found)
{
    for (size_t k = 0; k < e.ustn.components.size() && !found; ++k) {
        at.path.push_back(k);
        ++counter;
        if (at.path == target.path) {
            found = true;
            return;
        }
        Collect(e.ustn.components[k], target, at, counter, found);
        if (found)
            return;
        at.path.pop_back();
    }
}

bool Names(const Element& e, const QString& name)
{
    return e.handle.compare(name, Qt::CaseInsensitive) == 0 || QString::number(e.id) == name;
}

// On success path stays extended down to the match; on failure each push is undone, so the caller
// gets it back as it was.
bool FindIn(const Element& e, const QString& name, std::vector<size_t>& path)
{
    for (size_t k = 0; k < e.ustn.components.size(); ++k) {
        path.push_back(k);
        if (Names(e.ustn.components[k], name) || FindIn(e.ustn.components[k], name, path))
            return true;
        path.pop_back();
    }
    return false;
}

} // namespace

int DesignFile::TypeOf(const Element& e)
{
    return UstnTypeOf(e);
}

bool DesignFile::HasVertices(int type)
{
    return type == 3 || type == 4 || type == 6 || type == 11 || type == 22 || type == 36;
}

bool DesignFile::HasOrigin(int type)
{
    return type == 2 || type == 7 || type == 15 || type == 16 || type == 17 || type == 23 || type == 35 || type == 37;
}

bool DesignFile::IsHeader(const Element& e, int type)
{
    return UstnIsHeader(e, type);
}

void DesignFile::Refresh()
{
    Document* d = Doc();
    if (!d) {
        serial_ = -1;
        byModel_.clear();
        levels_.clear();
        return;
    }
    if (d->serial == serial_ && d->elements.size() == count_)
        return;
    serial_ = d->serial;
    count_ = d->elements.size();
    byModel_.clear();
    levels_.clear();
    for (size_t k = 0; k < d->elements.size(); ++k) {
        const Element& e = d->elements[k];
        byModel_[e.model].push_back(static_cast<int>(k));
        // The size is read before the new key is inserted, so the first layer gets 1 and the
        // second 2.
        if (!levels_.count(e.layer))
            levels_[e.layer] = static_cast<int>(levels_.size()) + 1;
    }
    // At does a binary search on these lists, so they must be in file order.
    for (auto& [model, list] : byModel_)
        std::stable_sort(list.begin(), list.end(), [d](int a, int b) {
            return d->elements[static_cast<size_t>(a)].filePos < d->elements[static_cast<size_t>(b)].filePos;
        });
}

const Element* DesignFile::Top(int index)
{
    Document* d = Doc();
    if (!d || index < 0 || static_cast<size_t>(index) >= d->elements.size())
        return nullptr;
    return &d->elements[static_cast<size_t>(index)];
}

const Element* DesignFile::Get(const ElementRef& ref)
{
    const Element* e = Top(ref.top);
    for (size_t k : ref.path) {
        if (!e || k >= e->ustn.components.size())
            return nullptr;
        e = &e->ustn.components[k];
    }
    return e;
}

int DesignFile::At(int64_t filePos, int model)
{
    Refresh();
    Document* d = Doc();
    const auto it = byModel_.find(model);
    if (!d || it == byModel_.end() || filePos < 0)
        return -1;
    const std::vector<int>& list = it->second;
    const auto found = std::lower_bound(list.begin(), list.end(), filePos, [d](int index, int64_t pos) {
        return d->elements[static_cast<size_t>(index)].filePos < pos;
    });
    return found == list.end() ? -1 : *found;
}

int64_t DesignFile::SizeOf(int index)
{
    const Element* e = Top(index);
    if (!e)
        return 0;
    // Starting one past the element's own position skips it and its equals: with neighbours at
    // 1000 and 1300 the size is 300.
    const int next = At(e->filePos + 1, e->model);
    return next < 0 ? kLastElementSize : Top(next)->filePos - e->filePos;
}

int64_t DesignFile::PositionOf(const ElementRef& ref)
{
    const Element* top = Top(ref.top);
    if (!top)
        return -1;
    if (ref.path.empty())
        return top->filePos;
    ElementRef at{ref.top, {}};
    int64_t counter = 0;
    bool found = false;
    Collect(*top, ref, at, counter, found);
    return top->filePos + kComponentSize * counter;
}

std::optional<ElementRef> DesignFile::Find(const QString& name)
{
    Document* d = Doc();
    if (!d)
        return std::nullopt;
    for (size_t k = 0; k < d->elements.size(); ++k) {
        const Element& e = d->elements[k];
        ElementRef ref{static_cast<int>(k), {}};
        if (Names(e, name) || QString::number(e.filePos) == name)
            return ref;
        // Components are tried before the next top-level element, so an earlier element's
        // component wins over a later element of the same name.
        if (FindIn(e, name, ref.path))
            return ref;
    }
    return std::nullopt;
}

int DesignFile::LevelOf(const Element& e)
{
    // Numeric layers also take a place in the table: first seen as "Walls", "5", "Doors", they
    // yield 1, 5 and 3.
    bool number = false;
    const int n = e.layer.toInt(&number);
    if (number)
        return n;
    Refresh();
    const auto it = levels_.find(e.layer);
    return it == levels_.end() ? 0 : it->second;
}

} // namespace cadsim::basic
