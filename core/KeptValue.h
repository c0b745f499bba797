// A variable given its former value back when a scope ends, on every path.
#pragma once

#include <utility>

template <class T>
class TKeptValue {
public:
    explicit TKeptValue(T& variable) : variable_(variable), kept_(variable) {}
    // Keeps the value and sets `now` for the scope.
    TKeptValue(T& variable, T now) : TKeptValue(variable) { variable_ = std::move(now); }
    ~TKeptValue() { variable_ = std::move(kept_); }
    TKeptValue(const TKeptValue&) = delete;
    TKeptValue& operator=(const TKeptValue&) = delete;

private:
    T& variable_;
    T kept_;
};
