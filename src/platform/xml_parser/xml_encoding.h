#pragma once
// Encodings expat does not know itself (it knows UTF-8, UTF-16, ISO-8859-1 and US-ASCII), served
// through iconv: Shift_JIS and its Windows form, EUC-JP, and single-byte character sets.

#include <expat.h>

namespace platform::xml_detail {

// An XML_UnknownEncodingHandler; declines multi-byte encodings it has no sequence table for
// (ISO-2022-JP, for one, is stateful and cannot be described to expat).
int XMLCALL UnknownEncoding(void* handler_data, const XML_Char* name, XML_Encoding* info);

}  // namespace platform::xml_detail
