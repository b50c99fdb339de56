// Writers of the binary word-file format and of "default.lan", beside their reader: the word
// compiler and the tests build files with them, and the reader reads back exactly what they wrote.
#pragma once

#include <optional>
#include <string>

#include "core/config/word_file.h"
#include "core/base/coding.h"

namespace tallorex {

// The bytes of a word file: the signature and header rest with the header checksum, each record
// with its lengths and checks computed, then the tail. None when a label or text is longer than
// a record can hold.
std::optional<Bytes> EncodeWordFile(const WordFileImage& image);

// The bytes of "default.lan" with its checksum. None when the name is longer than 99 characters
// or the extension longer than 3.
std::optional<Bytes> EncodeLanguageSelection(const LanguageSelection& selection);

// Encode and replace the file crash-safely. 0 on success, -1 when the contents cannot be
// encoded, otherwise the failure cause of the write.
int WriteWordFile(const std::string& path, const WordFileImage& image);
int WriteLanguageSelection(const std::string& path, const LanguageSelection& selection);

}  // namespace tallorex
