#pragma once
// The number format of every calibration text file: one record per line,
// values in the stream's default notation (6 significant digits, the shorter
// of fixed and exponential form, trailing zeros dropped; integers in decimal),
// each value followed by one space, then a line feed:
//
//   1.23457e+06 -0.35156 12 0
//
// The classic locale keeps the decimal point a point whatever the process's
// global locale is.

#include <locale>
#include <ostream>

template <typename Stream>
Stream& UseFileNumbers(Stream& stream) {
  stream.imbue(std::locale::classic());
  return stream;
}

template <typename... Values>
void WriteRecordLine(std::ostream& out, const Values&... values) {
  ((out << values << ' '), ...);
  out << '\n';
}
