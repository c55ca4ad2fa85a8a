// Numbers in the window's labels and planet files: printf-style patterns
// ("%8.2f", "%5d") with the decimal separator of the user's locale.
#pragma once

#include <QString>

// printf-style formatting of one or more numbers in the C locale, then the
// decimal point replaced by the separator of the user's locale. Any length:
// a zoomed-out extent of 1e300 gives a 304-character field.
QString FormatNumber(const char* pattern, ...);

// The user's decimal separator as the planet writer takes it: ',' or '.'.
char DecimalSeparator();
