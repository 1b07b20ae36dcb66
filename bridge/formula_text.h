#pragma once

#include <string>
#include <string_view>

namespace zerdan::bridge {

// The typed expression as the office's parser is given it. Arguments may be separated by ";" as
// well as ","; ";" inside a constant array stays the row separator. The bare truth constants
// become the functions TRUE() and FALSE(), which keep their truth type through IF and CHOOSE
// (the bare words reach the office as plain numbers). Strings and quoted names stay as typed.
std::string OfficeFormulaText(std::string_view typed);

}  // namespace zerdan::bridge
