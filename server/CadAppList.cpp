#include "server/CadAppList.h"

#include <stdexcept>
#include <string>

namespace hookplane {

int TCadAppList::Add(automation::ObjectPtr cadApp, double cadVer, int32_t cadType)
{
    items_.push_back(std::make_unique<TCadAppItem>(TCadAppItem{std::move(cadApp), cadVer, cadType}));
    return Count() - 1;
}

TCadAppItem& TCadAppList::At(int index)
{
    if (index < 0 || index >= Count())
        throw std::out_of_range("List index out of bounds (" + std::to_string(index) + ")");
    return *items_[static_cast<size_t>(index)];
}

const TCadAppItem& TCadAppList::Item(int index) const
{
    return const_cast<TCadAppList*>(this)->At(index);
}

automation::ObjectPtr TCadAppList::Take(int index)
{
    return std::move(At(index).CadApp);
}

TCadAppList& CadAppList()
{
    static TCadAppList list;
    return list;
}

void ClearCadAppList()
{
    CadAppList().Clear();
}

} // namespace hookplane
