// Option values as text, read the one way every front end reads them: the
// tool's arguments, the Python module's keywords (as text) and the window's
// controls. Each reader names the option in its refusal, as the front end
// spells it ("--width" for the tool, "width" for Python), and throws
// std::invalid_argument with that one line.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

#include "formats/RasterMetadata.h"
#include "terrain/Relief.h"

namespace OptionText {

// Plain decimal integers only, a minus sign allowed ("0400" is not octal,
// "0x100" not hexadecimal). A whole number beyond what a long long holds
// comes back as the nearest one it holds: the callers' range checks refuse
// it like any other number outside their range.
long long Whole(const std::string& text, const std::string& option);

// A whole number that a field of int holds, for a check that follows; one
// that no int holds is refused here, with the range `lo`..`hi`.
int WholeInt(const std::string& text, const std::string& option, long long lo, long long hi);

// A whole number for a field of int whose range the core checks: one that no
// int holds comes back as the nearest one it holds, outside every such range.
int SaturatedInt(const std::string& text, const std::string& option);

// Two whole numbers "A,B", each lo..hi; `names` ("NX,NY") in the refusal.
std::pair<int, int> Pair(const std::string& text, const std::string& option, const char* names,
                         long long lo, long long hi);

// A seed, 0..2^64-1.
std::uint64_t Seed(const std::string& text, const std::string& option);

// A plain decimal number (no hexadecimal, infinity or NaN).
double Number(const std::string& text, const std::string& option);

// "LOW,HIGH": two finite numbers of metres, LOW below HIGH.
Terrain::ReliefRange ReliefRange(const std::string& text, const std::string& option);

// "yes" for a flag given as text: "", "1", "true" or "True" (Python's
// str(True)); false for "0", "false", "False"; any other text is refused.
bool Flag(const std::string& text, const std::string& option);

}  // namespace OptionText
