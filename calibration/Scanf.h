// A small format reader for texts such as "12N3O4": "%d" integer, "%f" real, "%s" word; any other format
// character is a literal that the data is searched for.
#pragma once

#include <QString>

#include <initializer_list>
#include <stdexcept>
#include <variant>

using SscanfTarget = std::variant<int*, double*, QString*>;

// Raised by "%d" when the collected characters are no integer (a lone "+", "1-2", out of range).
class SscanfConvertError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Reads Data by Format into the targets in order; answers how many targets were filled. A target whose
// type does not match its item is a programmer error (std::invalid_argument).
int Sscanf(const QString& Data, const QString& Format, std::initializer_list<SscanfTarget> Targets);
