#pragma once
// The names of a table's columns as spreadsheet programs make them when they
// turn a range into a table: a table refers to its columns by name, so every
// name is non-empty and unique within its table, letter case aside.

#include <string>
#include <string_view>
#include <vector>

namespace corvane {

// The header texts of a table's columns, left to right, made into column
// names: the first of several names that differ only in letter case keeps
// it, each later one gets the smallest number from 2 on appended that makes
// it unique (amount, Amount gives amount, Amount2); an empty text becomes
// Column{n}, n the column's position in the table from 1, or the next free
// number after it. No new name takes a name another column already has.
std::vector<std::string> table_column_names(const std::vector<std::string_view>& headers);

}  // namespace corvane
