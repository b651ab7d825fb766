#pragma once

#include <QString>

#include <cstddef>

namespace corvane {

// Weighted mod-11 check over len bytes: weight 1 for the last byte, 2 for the one before, and
// so on; 0 when the sum divides by 11, otherwise 11 - (sum mod 11), so 10 is possible.
int Mod11CheckDigit(const void *data, std::size_t len);

// The check as one character: "X" for 10, otherwise the digit.
QString Mod11CheckChar(const void *data, std::size_t len);

// The check of a text as barcodes carry it: over the first text.size() bytes of the text's
// UTF-16LE form (the low and high bytes of its first half of characters), which is how every
// barcode the program has printed was made.
QString Mod11CheckCharOfText(const QString &text);

} // namespace corvane
