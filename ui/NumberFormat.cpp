#include "NumberFormat.h"

#include <QLocale>

#include <cstdarg>
#include <cstdio>
#include <locale.h>
#include <string>

QString FormatNumber(const char* pattern, ...) {
  // The C library formats in the process locale, which QApplication sets from
  // the environment; format in "C" and put in the user's separator after.
  static const locale_t cLocale = newlocale(LC_NUMERIC_MASK, "C", static_cast<locale_t>(0));
  const locale_t previous = uselocale(cLocale);
  char buffer[512];
  va_list args;
  va_start(args, pattern);
  const int length = std::vsnprintf(buffer, sizeof buffer, pattern, args);
  va_end(args);
  uselocale(previous);
  QString text;
  if (length >= static_cast<int>(sizeof buffer)) {
    // Very large numbers (a zoomed-out extent) need a longer buffer.
    std::string big(static_cast<std::size_t>(length) + 1, '\0');
    uselocale(cLocale);
    va_start(args, pattern);
    std::vsnprintf(big.data(), big.size(), pattern, args);
    va_end(args);
    uselocale(previous);
    text = QString::fromLatin1(big.c_str());
  } else {
    text = QString::fromLatin1(buffer);
  }
  const QString point = QLocale().decimalPoint();
  if (point != QLatin1String(".")) text.replace(QLatin1Char('.'), point);
  return text;
}

char DecimalSeparator() {
  return QLocale().decimalPoint() == QLatin1String(",") ? ',' : '.';
}
