// How a trace writes what it saw: lines safe for a terminal, JSON bodies
// cut to their first bytes with named members hidden.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace morva::http {

// Whether a Content-Type value names JSON: application/json or a type
// ending in "+json", in any letter case, with or without parameters.
bool IsJsonType(std::string_view contentType);

// text with every control character but the tab written as an escape
// ("\r", "\x1b", "\u009b" for the C1 controls of UTF-8), so that it stays
// on one line and a terminal shows it as it is.
std::string EscapeTraceLine(std::string_view text);

// Whether a member is hidden, by its name as written, escapes unresolved.
using MemberRule = std::function<bool(std::string_view name)>;

// json with the string value of each member that hides names replaced by
// "<redacted>". json may be cut anywhere: a value cut short is hidden too.
std::string HideJsonMembers(std::string_view json, const MemberRule& hides);

// text without the UTF-8 sequence that a cut may have left unfinished at
// its end.
std::string_view DropCutCharacter(std::string_view text);

// Appends the body lines of a block, each led by marker and a blank: the
// first bytes of a JSON body (start, which the trace kept of total bytes),
// one line per line of the body, or a line that counts a body of another
// type. Nothing for no body.
void AppendTraceBody(std::string& block, char marker, std::string_view contentType,
                     std::string_view start, uint64_t total, const MemberRule& hides);

}  // namespace morva::http
