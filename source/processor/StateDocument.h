#pragma once

#include <juce_core/juce_core.h>

#include <cstddef>
#include <memory>

/** Parsing of state documents that arrive from outside: host chunks and
    preset files, which may be damaged or hostile.

    JUCE's XML reader trusts its input more than such text deserves: it
    recurses once per nesting level, resolves document type declarations
    (external ones read from disk), steps over the end of the text on invalid
    UTF-8 or on a character reference cut short, and turns an out-of-range
    reference into invalid UTF-8. So the bytes are checked before any string is
    made of them: a sane size, valid UTF-8, a bounded number of tags (which
    bounds the nesting whatever the reader makes of malformed text), no
    DOCTYPE or ENTITY declarations, no processing instruction but the XML
    declaration at the start (the reader loops for ever on one followed by
    text) and only complete character references to real characters. A document this program wrote has about a hundred
   tags and none of the rest. After parsing, an element with the same attribute twice is refused too (the value tree
   would load one and save the other). Anything refused yields null, like text that does not parse. */
namespace statedoc
{
/** Longer text is refused; a real state document is about 8 KB. */
inline constexpr size_t kMaxTextBytes = 1 << 20;

/** More opening tags are refused; STATE with its PARAM children has 100. */
inline constexpr int kMaxTags = 1024;

/** True when UTF-8 `text` (up to its first zero byte, if any) passes the
    checks above; it may still fail to parse. */
bool isSafeToParse (const char* text, size_t sizeInBytes);

/** The document's root element from UTF-8 text (read up to its first zero
    byte), or null when the text is refused or does not parse. */
std::unique_ptr<juce::XmlElement> parse (const char* text, size_t sizeInBytes);

/** As parse, for the bytes of a preset file: UTF-8 with or without a
    byte-order mark, or UTF-16 with one. */
std::unique_ptr<juce::XmlElement> parseFileData (const void* data, size_t sizeInBytes);
} // namespace statedoc
