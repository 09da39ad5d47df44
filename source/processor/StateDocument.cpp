#include "StateDocument.h"

#include <algorithm>
#include <cstring>

namespace statedoc
{
namespace
{
/** The text ends at its first zero byte, as the reader sees it. */
size_t lengthOf (const char* text, size_t sizeInBytes) noexcept
{
    const auto* zero = static_cast<const char*> (std::memchr (text, 0, sizeInBytes));
    return zero != nullptr ? static_cast<size_t> (zero - text) : sizeInBytes;
}

bool isDigit (char c, bool hex) noexcept
{
    return (c >= '0' && c <= '9') || (hex && ((c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F')));
}

/** Well-formed UTF-8 as the standard defines it: no overlong forms, no
    surrogates, nothing above U+10FFFF. The framework's own check lets overlong
    forms through and its decoder turns them into ASCII, so "\xC0\xBC" would
    reach the reader as a '<' that a byte scan never sees. */
bool isStrictUtf8 (const unsigned char* p, const unsigned char* end) noexcept
{
    const auto continuation = [] (unsigned char c) { return (c & 0xc0) == 0x80; };
    while (p < end)
    {
        const unsigned char c = *p;
        if (c < 0x80)
        {
            ++p;
            continue;
        }

        int extra = 0;
        unsigned char low = 0x80, high = 0xbf; // allowed range of the second byte
        if (c >= 0xc2 && c <= 0xdf)
            extra = 1;
        else if (c >= 0xe0 && c <= 0xef)
        {
            extra = 2;
            low = c == 0xe0 ? 0xa0 : 0x80;
            high = c == 0xed ? 0x9f : 0xbf;
        }
        else if (c >= 0xf0 && c <= 0xf4)
        {
            extra = 3;
            low = c == 0xf0 ? 0x90 : 0x80;
            high = c == 0xf4 ? 0x8f : 0xbf;
        }
        else
            return false;

        if (end - p <= extra || p[1] < low || p[1] > high)
            return false;
        for (int k = 2; k <= extra; ++k)
            if (! continuation (p[k]))
                return false;
        p += extra + 1;
    }
    return true;
}

/** A character reference starting at "&#": complete, terminated by ';' and
    naming a Unicode scalar value other than 0. The reader runs over the end
    of the text on an incomplete one and writes invalid UTF-8 for others. */
bool isSoundCharacterReference (const char* p, const char* end) noexcept
{
    p += 2;
    const bool hex = p < end && (*p == 'x' || *p == 'X');
    if (hex)
        ++p;

    long code = 0;
    int digits = 0;
    for (; p < end && isDigit (*p, hex); ++p)
    {
        if (++digits > 7)
            return false;
        const int d = *p <= '9' ? *p - '0' : (*p | 0x20) - 'a' + 10;
        code = code * (hex ? 16 : 10) + d;
    }
    return digits > 0 && p < end && *p == ';' && code > 0 && code <= 0x10ffff && (code < 0xd800 || code > 0xdfff);
}

/** An entity reference starting at '&' that the reader resolves by itself:
    one of the five predefined names (in any case, as the reader compares
    them) or a sound character reference. Any other name would be looked up
    in a document type declaration, which is never accepted; the reader then
    hands back the raw text up to the next ';' and, when that text starts with
    '<', parses it as elements, running over the end of that text on anything
    left incomplete inside it. */
bool isKnownEntity (const char* p, const char* end) noexcept
{
    if (p + 1 < end && p[1] == '#')
        return isSoundCharacterReference (p, end);

    for (const char* name : { "amp;", "lt;", "gt;", "quot;", "apos;" })
    {
        const auto length = std::strlen (name);
        if (static_cast<size_t> (end - p - 1) >= length
            && std::equal (name, name + length, p + 1, [] (char a, char b) { return a == (b | (b >= 'A' && b <= 'Z' ? 0x20 : 0)); }))
            return true;
    }
    return false;
}
} // namespace

bool isSafeToParse (const char* text, size_t sizeInBytes)
{
    if (text == nullptr || sizeInBytes > kMaxTextBytes)
        return false;

    sizeInBytes = lengthOf (text, sizeInBytes);
    const auto* bytes = reinterpret_cast<const unsigned char*> (text);
    if (! isStrictUtf8 (bytes, bytes + sizeInBytes))
        return false;

    // The reader descends a level only at a '<' that is not followed by '/',
    // so counting those bounds its depth without having to agree with it on
    // quotes, entities or comments in malformed text. Declarations start with
    // "<!" and are refused anywhere; comments and CDATA are let through.
    // A '<' inside an attribute value counts as a tag too: the writer escapes
    // it, so only damaged text is affected, and counting more is the safe side.
    // In well-formed UTF-8 the bytes of multi-byte characters are never
    // ASCII, so bytes will do.
    const char* const end = text + sizeInBytes;
    int tags = 0;
    for (const char* p = text; p < end; ++p)
    {
        if (*p == '&' && ! isKnownEntity (p, end))
            return false;

        if (*p != '<' || p + 1 == end)
            continue;

        const char next = p[1];
        if (next == '/')
            continue;

        // The reader loops for ever on a processing instruction followed by
        // text inside an element; only the XML declaration at the start is let through.
        if (next == '?')
        {
            if (std::any_of (text, p, [] (char c) { return ! juce::CharacterFunctions::isWhitespace (c); }))
                return false;
            continue;
        }

        if (next == '!')
        {
            const auto rest = static_cast<size_t> (end - p - 1);
            if ((rest < 3 || std::memcmp (p + 1, "!--", 3) != 0)
                && (rest < 8 || std::memcmp (p + 1, "![CDATA[", 8) != 0))
                return false;
            continue;
        }

        if (++tags > kMaxTags)
            return false;
    }
    return true;
}

namespace
{
/** XML forbids an attribute twice on one element, but the reader keeps both,
    and the value tree would then load from the first and save the last. */
bool hasRepeatedAttributes (const juce::XmlElement& root)
{
    juce::Array<const juce::XmlElement*> pending { &root };
    while (! pending.isEmpty())
    {
        const auto* element = pending.removeAndReturn (pending.size() - 1);
        const int count = element->getNumAttributes();
        for (int a = 1; a < count; ++a)
            for (int b = 0; b < a; ++b)
                if (element->getAttributeName (a) == element->getAttributeName (b))
                    return true;

        for (const auto* child : element->getChildIterator())
            pending.add (child);
    }
    return false;
}
} // namespace

std::unique_ptr<juce::XmlElement> parse (const char* text, size_t sizeInBytes)
{
    if (! isSafeToParse (text, sizeInBytes))
        return nullptr;

    // Parsed from memory: with no file behind it, the reader has nothing to
    // resolve relative paths against.
    juce::XmlDocument document (juce::String::fromUTF8 (text, static_cast<int> (lengthOf (text, sizeInBytes))));
    auto root = document.getDocumentElement();
    if (root == nullptr || hasRepeatedAttributes (*root))
        return nullptr;
    return root;
}

std::unique_ptr<juce::XmlElement> parseFileData (const void* data, size_t sizeInBytes)
{
    if (data == nullptr || sizeInBytes == 0 || sizeInBytes > kMaxTextBytes)
        return nullptr;

    const auto* bytes = static_cast<const char*> (data);
    if (sizeInBytes >= 2
        && (juce::CharPointer_UTF16::isByteOrderMarkBigEndian (bytes)
            || juce::CharPointer_UTF16::isByteOrderMarkLittleEndian (bytes)))
    {
        // Decoding UTF-16 always yields well-formed UTF-8, which is then checked as any other.
        const auto text = juce::String::createStringFromData (data, static_cast<int> (sizeInBytes));
        return parse (text.toRawUTF8(), text.getNumBytesAsUTF8());
    }

    if (sizeInBytes >= 3 && juce::CharPointer_UTF8::isByteOrderMark (bytes))
        return parse (bytes + 3, sizeInBytes - 3);

    return parse (bytes, sizeInBytes);
}
} // namespace statedoc
