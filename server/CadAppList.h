// The registry of CAD application objects of one process: entries are only appended, an entry's index
// is its position for the life of the list, and handing out an entry's object clears it there.
#pragma once

#include "platform/automation/Object.h"

#include <memory>
#include <vector>

namespace hookplane {

struct TCadAppItem {
    automation::ObjectPtr CadApp; // the entry's own reference; empty once handed out
    double CadVer = 0;
    int32_t CadType = 0;
};

class TCadAppList {
public:
    // Appends an entry; answers its index.
    int Add(automation::ObjectPtr cadApp, double cadVer, int32_t cadType);
    int Count() const { return static_cast<int>(items_.size()); }
    // The entry at the index; throws std::out_of_range ("List index out of bounds (N)") outside the list.
    const TCadAppItem& Item(int index) const;
    // Moves the entry's object to the caller (empty when it was handed out already).
    automation::ObjectPtr Take(int index);
    // Releases every remaining object and forgets the entries.
    void Clear() { items_.clear(); }

private:
    TCadAppItem& At(int index);
    std::vector<std::unique_ptr<TCadAppItem>> items_;
};

// The process's list, shared by every HpApplication object of the library.
TCadAppList& CadAppList();
// Frees the entries (the library's unload).
void ClearCadAppList();

} // namespace hookplane
