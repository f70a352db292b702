// The program's text is UTF-8 on every system; the Windows functions that take
// names (files, folders, modules) and the command line are UTF-16. These are the
// one conversion between the two. Neither ever substitutes a character: text
// that is not valid in its encoding (a lone surrogate, a broken UTF-8 sequence)
// fails instead of becoming another name.
#pragma once

#include <string>
#include <vector>

namespace pelagon::io {

// The UTF-16 of utf8; false when utf8 is not valid UTF-8.
bool ToWide(const std::string& utf8, std::wstring& wide);
// The same for a name handed to a wide function: empty when utf8 is not valid,
// which no file can be named.
std::wstring Widen(const std::string& utf8);
// The UTF-8 of the n UTF-16 units at text; false when they are not valid UTF-16.
bool ToUtf8(const wchar_t* text, std::size_t n, std::string& utf8);
// The same for a name the system gave back: empty when it is not valid.
std::string Narrow(const std::wstring& wide);

// The program's command line as the system holds it (UTF-16, split as the C
// runtime splits it), each argument in UTF-8; false with the index of the first
// argument that is not valid UTF-16 in bad.
bool CommandLineArguments(std::vector<std::string>& arguments, std::size_t& bad);

}  // namespace pelagon::io
