// The text checks that state documents pass before JUCE's XML reader sees
// them (statedoc::isSafeToParse), on their own: no processor, no parameter
// tree, so it runs many times faster than the state and preset targets.
//
// Text the checks let through goes on to the reader, where the sanitizers
// catch a read past the end and the fuzzer's timeout a loop that never ends.
// The verdict is also held against a second, independently written
// description of what must be refused and what must be let through.
#include "FuzzCheck.h"

#include "processor/StateDocument.h"

#include <cstdint>
#include <cstring>

namespace
{
/** Well-formed UTF-8 by decoding: each sequence's value must need exactly as
    many bytes as it uses and be a Unicode scalar value. */
bool decodesAsUtf8 (const unsigned char* p, size_t size)
{
    size_t i = 0;
    while (i < size)
    {
        const unsigned lead = p[i];
        int length = 0;
        while (length < 8 && (lead & (0x80u >> length)) != 0)
            ++length;
        if (length == 0)
        {
            ++i;
            continue;
        }
        if (length == 1 || length > 4 || i + static_cast<size_t> (length) > size)
            return false;

        uint32_t value = lead & (0xffu >> (length + 1));
        for (int k = 1; k < length; ++k)
        {
            if ((p[i + static_cast<size_t> (k)] & 0xc0u) != 0x80u)
                return false;
            value = (value << 6) | (p[i + static_cast<size_t> (k)] & 0x3fu);
        }
        const uint32_t smallest[] = { 0, 0, 0x80, 0x800, 0x10000 };
        if (value < smallest[length] || value > 0x10ffff || (value >= 0xd800 && value <= 0xdfff))
            return false;
        i += static_cast<size_t> (length);
    }
    return true;
}

bool onlyWhitespaceBefore (const char* text, const char* p)
{
    for (; text < p; ++text)
        if (*text != ' ' && (*text < '\t' || *text > '\r'))
            return false;
    return true;
}

bool startsWith (const char* p, const char* end, const char* prefix)
{
    const auto n = std::strlen (prefix);
    return static_cast<size_t> (end - p) >= n && std::memcmp (p, prefix, n) == 0;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    const auto* text = reinterpret_cast<const char*> (data);
    const bool safe = statedoc::isSafeToParse (text, size);

    const auto* zero = static_cast<const char*> (std::memchr (text, 0, size));
    const size_t length = zero != nullptr ? static_cast<size_t> (zero - text) : size;
    const char* const end = text + length;

    // Only the text up to the first zero byte counts.
    FUZZ_CHECK (statedoc::isSafeToParse (text, length) == safe);

    bool hasMarkup = false;
    int tags = 0;
    for (const char* p = text; p < end; ++p)
    {
        if (*p == '&')
            hasMarkup = true;
        if (*p != '<')
            continue;
        hasMarkup = true;
        if (p + 1 < end && p[1] != '/' && p[1] != '?' && p[1] != '!')
            ++tags;
        if (safe)
        {
            FUZZ_CHECK (! startsWith (p, end, "<!DOCTYPE") && ! startsWith (p, end, "<!ENTITY"));
            FUZZ_CHECK (! startsWith (p, end, "<?") || onlyWhitespaceBefore (text, p));
        }
    }

    const bool utf8 = decodesAsUtf8 (data, length);
    if (! safe)
    {
        // Well-formed text with neither tags nor entities has nothing to refuse.
        FUZZ_CHECK (hasMarkup || ! utf8);
        return 0;
    }

    FUZZ_CHECK (utf8);
    FUZZ_CHECK (tags <= statedoc::kMaxTags);

    juce::XmlDocument document (juce::String::fromUTF8 (text, static_cast<int> (length)));
    const auto root = document.getDocumentElement();
    if (root != nullptr)
    {
        // What the reader made of it writes out as text the checks accept.
        const auto written = root->toString();
        FUZZ_CHECK (statedoc::isSafeToParse (written.toRawUTF8(), written.getNumBytesAsUTF8()));
    }

    // Attribute and tag names stay in JUCE's global string pool; invented
    // names would otherwise pile up there and slow every later insertion.
    juce::StringPool::getGlobalPool().garbageCollect();
    return 0;
}
