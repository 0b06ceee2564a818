// FormatFloat: formats a number by a picture of up to three sections separated by ";"
// (positive; negative; zero) made of digit positions ("0" always shows a digit, "#" only
// when the number has one there), a point ".", a grouping marker ",", an exponent ("E+",
// "E-", "e+", "e-") and literal or quoted ('...' or "...") text. The digits come from the
// C library's fixed-point or exponent conversion; the point and the grouping separator of
// the result are DecimalSeparator and ThousandsSeparator.
#pragma once

#include "widgets/core/ansi_string.h"

AnsiString FormatFloat(AnsiString format, double value);
