#include "StateBlockGuard.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <system_error>
#include <vector>

namespace quillomatic
{
namespace
{
std::uint32_t readLittleEndian32(const unsigned char* bytes) noexcept
{
    return static_cast<std::uint32_t>(bytes[0]) | (static_cast<std::uint32_t>(bytes[1]) << 8) |
           (static_cast<std::uint32_t>(bytes[2]) << 16) | (static_cast<std::uint32_t>(bytes[3]) << 24);
}

char toLowerAscii(char c) noexcept
{
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

// Strict UTF-8: no overlong forms, surrogates or values beyond U+10FFFF. The
// framework's reader accepts an overlong form such as C0 BC and decodes it to
// '<', which would hide markup from a reading of the bytes.
bool isStrictUtf8(std::string_view text) noexcept
{
    const auto byte = [&text](size_t i) { return static_cast<unsigned char>(text[i]); };
    const auto isContinuation = [&byte](size_t i) { return (byte(i) & 0xc0) == 0x80; };

    for (size_t i = 0; i < text.size();)
    {
        const unsigned lead = byte(i);
        size_t extra = 0;
        std::uint32_t code = 0;
        std::uint32_t smallest = 0; // the least value this many bytes may carry

        if (lead < 0x80)
        {
            ++i;
            continue;
        }
        if ((lead & 0xe0) == 0xc0)
        {
            extra = 1;
            code = lead & 0x1f;
            smallest = 0x80;
        }
        else if ((lead & 0xf0) == 0xe0)
        {
            extra = 2;
            code = lead & 0x0f;
            smallest = 0x800;
        }
        else if ((lead & 0xf8) == 0xf0)
        {
            extra = 3;
            code = lead & 0x07;
            smallest = 0x10000;
        }
        else
        {
            return false;
        }

        if (text.size() - i <= extra)
            return false;
        for (size_t k = 1; k <= extra; ++k)
        {
            if (!isContinuation(i + k))
                return false;
            code = (code << 6) | (byte(i + k) & 0x3fu);
        }
        if (code < smallest || code > 0x10ffff || (code >= 0xd800 && code <= 0xdfff))
            return false;
        i += extra + 1;
    }
    return true;
}

// The parser expands a DOCTYPE's entities, and it only ever finds one at the start;
// a declaration anywhere is reason enough to refuse the block.
bool declaresDocumentType(std::string_view text) noexcept
{
    for (const std::string_view declaration : {"<!doctype", "<!entity"})
        for (size_t i = 0; i + declaration.size() <= text.size(); ++i)
        {
            size_t matched = 0;
            while (matched < declaration.size() && toLowerAscii(text[i + matched]) == declaration[matched])
                ++matched;
            if (matched == declaration.size())
                return true;
        }
    return false;
}

// Follows the framework's XML parser (juce::XmlDocument) token by token and counts
// how deep its recursion would go, without recursing itself. Every construct it
// accepts is read exactly as the parser reads it; anything else (unquoted values,
// unknown entities, names after white space, unclosed elements, duplicate
// attributes, ...) is refused rather than guessed at, since a wrong guess could
// hide a level of nesting.
class NestingScanner
{
public:
    explicit NestingScanner(std::string_view textToScan)
        : text(textToScan.substr(0, textToScan.find('\0'))) // the parser stops at a zero byte
    {
    }

    StateBlockVerdict run()
    {
        if (!skipMarkup() || !atStartTag())
            return StateBlockVerdict::malformed;

        for (int depth = 0;;)
        {
            // At the '<' of a start tag.
            if (++depth > maxStateDepth)
                return StateBlockVerdict::nestedTooDeep;

            ++pos;
            skipName();
            const auto tag = readRestOfStartTag();
            if (tag == Tag::malformed)
                return StateBlockVerdict::malformed;
            if (tag == Tag::selfClosed && --depth == 0)
                return StateBlockVerdict::parse;

            // Content of the innermost open element, up to a child's start tag.
            for (;;)
            {
                bool skippedInstruction = false;
                if (!skipMarkup(&skippedInstruction) || pos == text.size())
                    return StateBlockVerdict::malformed;

                if (text[pos] != '<')
                {
                    // The parser reads character data from where the white space
                    // began, stops at the instruction, skips it again and never
                    // gets further: text after an instruction would hang it.
                    if (skippedInstruction || !skipText())
                        return StateBlockVerdict::malformed;
                }
                else if (startsWith("</"))
                {
                    const auto end = text.find('>', pos);
                    if (end == std::string_view::npos)
                        return StateBlockVerdict::parse; // the parser closes every open element here
                    pos = end + 1;
                    if (--depth == 0)
                        return StateBlockVerdict::parse; // what follows the root is never read
                }
                else if (startsWith("<![CDATA["))
                {
                    pos += 9;
                    if (!skipPast("]]>"))
                        return StateBlockVerdict::malformed;
                }
                else if (atStartTag())
                {
                    break;
                }
                else
                {
                    return StateBlockVerdict::malformed;
                }
            }
        }
    }

private:
    enum class Tag
    {
        open,
        selfClosed,
        malformed
    };

    static bool isSpace(char c) noexcept { return c == ' ' || (c >= '\t' && c <= '\r'); }

    // Names as the parser reads them, limited to ASCII and to what the framework
    // accepts as an XML name (no digit, '-' or '.' first); any other byte ends our reading.
    static bool isNameStartChar(char c) noexcept
    {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == ':';
    }

    static bool isNameChar(char c) noexcept
    {
        return isNameStartChar(c) || (c >= '0' && c <= '9') || c == '-' || c == '.';
    }

    bool at(char c) const noexcept { return pos < text.size() && text[pos] == c; }

    bool startsWith(std::string_view s) const noexcept
    {
        return text.size() - pos >= s.size() && text.compare(pos, s.size(), s) == 0;
    }

    bool atStartTag() const noexcept
    {
        return at('<') && pos + 1 < text.size() && isNameStartChar(text[pos + 1]);
    }

    bool skipPast(std::string_view terminator) noexcept
    {
        const auto found = text.find(terminator, pos);
        if (found == std::string_view::npos)
            return false;
        pos = found + terminator.size();
        return true;
    }

    void skipName() noexcept
    {
        while (pos < text.size() && isNameChar(text[pos]))
            ++pos;
    }

    // White space, comments and processing instructions, which the parser skips
    // between all other tokens. False when one of them is left open.
    bool skipMarkup(bool* skippedInstruction = nullptr) noexcept
    {
        for (;;)
        {
            while (pos < text.size() && isSpace(text[pos]))
                ++pos;

            if (startsWith("<!--"))
            {
                pos += 4;
                if (!skipPast("-->"))
                    return false;
            }
            else if (startsWith("<?"))
            {
                pos += 2;
                if (!skipPast("?>"))
                    return false;
                if (skippedInstruction != nullptr)
                    *skippedInstruction = true;
            }
            else
            {
                return true;
            }
        }
    }

    Tag readRestOfStartTag()
    {
        attributeNames.clear();
        for (;;)
        {
            if (!skipMarkup())
                return Tag::malformed;
            if (startsWith("/>") || at('>'))
            {
                if (!attributeNamesAreUnique())
                    return Tag::malformed;
                const bool selfClosed = at('/');
                pos += selfClosed ? 2 : 1;
                return selfClosed ? Tag::selfClosed : Tag::open;
            }
            if (pos == text.size() || !isNameStartChar(text[pos]))
                return Tag::malformed;

            const auto nameStart = pos;
            skipName();
            attributeNames.push_back(text.substr(nameStart, pos - nameStart));
            if (!skipMarkup() || !at('='))
                return Tag::malformed;
            ++pos;
            if (!skipMarkup() || !(at('"') || at('\'')) || !skipQuoted())
                return Tag::malformed;
        }
    }

    // An element's tree holds one property per name, and the framework reads
    // "base64:x" into the property "x": two attributes that land on one property
    // would be read by the first and saved from the last.
    bool attributeNamesAreUnique()
    {
        constexpr std::string_view binaryPrefix = "base64:";
        for (auto& name : attributeNames)
        {
            if (name.substr(0, binaryPrefix.size()) == binaryPrefix)
                name.remove_prefix(binaryPrefix.size());
            if (name.empty())
                return false;
        }
        std::sort(attributeNames.begin(), attributeNames.end());
        return std::adjacent_find(attributeNames.begin(), attributeNames.end()) == attributeNames.end();
    }

    bool skipQuoted() noexcept
    {
        const char quote = text[pos++];
        while (pos < text.size())
        {
            if (text[pos] == quote)
            {
                ++pos;
                return true;
            }
            if (text[pos] == '&')
            {
                if (!skipEntity())
                    return false;
            }
            else
            {
                ++pos;
            }
        }
        return false;
    }

    // Character data up to the next '<'. It must end before the text does, since
    // the parser gives up on an element that is never closed.
    bool skipText() noexcept
    {
        while (pos < text.size() && text[pos] != '<')
        {
            if (text[pos] == '&')
            {
                if (!skipEntity())
                    return false;
            }
            else
            {
                ++pos;
            }
        }
        return pos < text.size();
    }

    // The five named entities and numeric character references. The parser reads
    // any other name up to the next ';', wherever that is, and would then take its
    // text as markup: such blocks are refused.
    bool skipEntity() noexcept
    {
        ++pos;
        for (const std::string_view named : {"amp;", "quot;", "apos;", "lt;", "gt;"})
        {
            if (text.size() - pos < named.size())
                continue;
            size_t matched = 0;
            while (matched < named.size() && toLowerAscii(text[pos + matched]) == named[matched])
                ++matched;
            if (matched == named.size())
            {
                pos += named.size();
                return true;
            }
        }

        if (!at('#'))
            return false;
        ++pos;

        const bool hex = at('x') || at('X');
        if (hex)
            ++pos;

        const size_t maxDigits = hex ? 8 : 12;
        std::uint64_t code = 0;
        size_t digits = 0;
        for (; pos < text.size() && text[pos] != ';'; ++pos)
        {
            const int value =
                juce::CharacterFunctions::getHexDigitValue(static_cast<juce::juce_wchar>(text[pos]));
            if (value < 0 || (!hex && value > 9) || ++digits > maxDigits)
                return false;
            code = code * (hex ? 16u : 10u) + static_cast<std::uint64_t>(value);
        }
        if (pos == text.size() || digits == 0)
            return false;
        ++pos;

        const bool surrogate = code >= 0xd800 && code <= 0xdfff;
        return code >= 1 && code <= 0x10ffff && !surrogate;
    }

    std::string_view text;
    size_t pos = 0;
    std::vector<std::string_view> attributeNames; // of the start tag being read
};
} // namespace

StateBlockCheck checkStateBlock(const void* data, int sizeInBytes)
{
    StateBlockCheck check;
    if (data == nullptr || sizeInBytes <= stateBlockHeaderSize)
        return check;

    const auto* bytes = static_cast<const unsigned char*>(data);
    if (readLittleEndian32(bytes) != stateBlockMagic)
        return check;

    // The length field is signed; one larger than the data is cut to the data.
    const auto length = static_cast<std::int32_t>(readLittleEndian32(bytes + 4));
    if (length <= 0)
        return check;

    const int textSize = std::min(sizeInBytes - stateBlockHeaderSize, static_cast<int>(length));
    check.text = std::string_view(reinterpret_cast<const char*>(bytes + stateBlockHeaderSize),
                                  static_cast<size_t>(textSize));

    if (check.text.size() > maxStateTextSize)
        check.verdict = StateBlockVerdict::tooLarge;
    else if (!isStrictUtf8(check.text))
        check.verdict = StateBlockVerdict::notUtf8;
    else if (declaresDocumentType(check.text))
        check.verdict = StateBlockVerdict::declaresDocumentType;
    else
        check.verdict = NestingScanner(check.text).run();

    return check;
}

std::optional<double> readSavedValue(const juce::var& value)
{
    if (!value.isString())
        return {};

    auto text = value.toString().trim();
    if (text.startsWithChar('+') && (juce::CharacterFunctions::isDigit(text[1]) || text[1] == '.'))
        text = text.substring(1);

    const std::string utf8 = text.toStdString();
    const char* const end = utf8.data() + utf8.size();
    double number = 0.0;
    const auto [stop, error] = std::from_chars(utf8.data(), end, number);

    // Digits beyond a double's reach count as unreadable, like "nan" and "inf".
    if (error != std::errc{} || stop != end || !std::isfinite(number))
        return {};

    constexpr double largest = std::numeric_limits<float>::max();
    return juce::jlimit(-largest, largest, number);
}
} // namespace quillomatic
