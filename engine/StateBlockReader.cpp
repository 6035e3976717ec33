#include "StateBlockReader.h"

#include <expat.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <system_error>
#include <type_traits>

namespace quillomatic
{
namespace
{
std::uint32_t readLittleEndian32(const unsigned char* bytes) noexcept
{
    return static_cast<std::uint32_t>(bytes[0]) | (static_cast<std::uint32_t>(bytes[1]) << 8) |
           (static_cast<std::uint32_t>(bytes[2]) << 16) | (static_cast<std::uint32_t>(bytes[3]) << 24);
}

struct ParserDeleter
{
    void operator()(XML_Parser parser) const noexcept { XML_ParserFree(parser); }
};

using OwnedParser = std::unique_ptr<std::remove_pointer_t<XML_Parser>, ParserDeleter>;

// Builds the tree from expat's callbacks. Expat reads without recursing and
// refuses whatever is not well-formed UTF-8 XML; the builder stops it at the
// first thing our tree never holds.
//
// No entity can be declared: declarations live only in a DOCTYPE, which stops
// the reading, and expat refuses references to undeclared entities itself. So
// nothing can be expanded (the billion laughs have nothing to work with) and
// nothing external is loaded (no handler for external entities is set). No hash
// salt is set either: expat draws one from the system, and nothing read here
// depends on the order of its hash tables.
class TreeBuilder
{
public:
    explicit TreeBuilder(const juce::Identifier& type)
        : rootType(type)
    {
    }

    StateBlockReading read(std::string_view text)
    {
        // The writer writes UTF-8 whatever a hostile declaration claims.
        const OwnedParser owned(XML_ParserCreate("UTF-8"));
        if (owned == nullptr)
            return {StateBlockVerdict::malformed, {}}; // no memory for a parser: nothing is read

        parser = owned.get();
        XML_SetUserData(parser, this);
        XML_SetElementHandler(parser, startElement, endElement);
        XML_SetStartDoctypeDeclHandler(parser, startDocumentType);
        XML_Parse(parser, text.data(), static_cast<int>(text.size()), XML_TRUE);

        // A reading that the builder did not end was ended by an error of expat's.
        const auto verdict = ending.value_or(StateBlockVerdict::malformed);
        return {verdict, verdict == StateBlockVerdict::accepted ? tree : juce::ValueTree()};
    }

private:
    static TreeBuilder& builder(void* userData) { return *static_cast<TreeBuilder*>(userData); }

    // Expat may still report what it had already read after it was stopped.
    static void XMLCALL startElement(void* userData, const XML_Char* name, const XML_Char** attributes)
    {
        auto& b = builder(userData);
        if (b.ending)
            return;
        if (++b.depth > maxStateDepth)
        {
            b.stop(StateBlockVerdict::nestedTooDeep);
            return;
        }

        const auto type = juce::String::fromUTF8(name);
        juce::ValueTree element;
        if (b.depth == 1)
        {
            // Any letter case names the tree; the tree keeps its own type, so
            // that later saves write the right name.
            if (!type.equalsIgnoreCase(b.rootType.toString()))
            {
                b.stop(StateBlockVerdict::anotherRoot);
                return;
            }
            element = b.tree = juce::ValueTree(b.rootType);
        }
        else
        {
            element = juce::ValueTree(type);
            b.tree.appendChild(element, nullptr);
        }

        for (; *attributes != nullptr; attributes += 2)
            element.setProperty(juce::String::fromUTF8(attributes[0]), juce::String::fromUTF8(attributes[1]),
                                nullptr);
    }

    static void XMLCALL endElement(void* userData, const XML_Char*)
    {
        auto& b = builder(userData);
        if (!b.ending && --b.depth == 0)
            b.stop(StateBlockVerdict::accepted); // what follows the root is never read
    }

    static void XMLCALL startDocumentType(void* userData, const XML_Char*, const XML_Char*, const XML_Char*,
                                          int)
    {
        auto& b = builder(userData);
        if (!b.ending)
            b.stop(StateBlockVerdict::declaresDocumentType);
    }

    void stop(StateBlockVerdict verdict)
    {
        ending = verdict;
        XML_StopParser(parser, XML_FALSE);
    }

    const juce::Identifier rootType;
    XML_Parser parser = nullptr;
    juce::ValueTree tree;
    int depth = 0; // elements open, the root counted as 1
    std::optional<StateBlockVerdict> ending;
};
} // namespace

std::optional<std::string_view> stateBlockText(const void* data, int sizeInBytes)
{
    if (data == nullptr || sizeInBytes <= stateBlockHeaderSize)
        return {};

    const auto* bytes = static_cast<const unsigned char*>(data);
    if (readLittleEndian32(bytes) != stateBlockMagic)
        return {};

    // The length field is signed; one larger than the data is cut to the data.
    const auto length = static_cast<std::int32_t>(readLittleEndian32(bytes + 4));
    if (length <= 0)
        return {};

    const int textSize = std::min(sizeInBytes - stateBlockHeaderSize, static_cast<int>(length));
    return std::string_view(reinterpret_cast<const char*>(bytes + stateBlockHeaderSize),
                            static_cast<size_t>(textSize));
}

StateBlockReading readStateBlock(const void* data, int sizeInBytes, const juce::Identifier& rootType)
{
    const auto text = stateBlockText(data, sizeInBytes);
    if (!text)
        return {};
    if (text->size() > maxStateTextSize)
        return {StateBlockVerdict::tooLarge, {}};

    // The writer ends the text with a zero byte, and one ends it wherever it comes.
    // Expat would otherwise take a zero byte or a UTF-16 byte-order mark at the
    // start as UTF-16, whatever encoding it was given.
    return TreeBuilder(rootType).read(text->substr(0, text->find('\0')));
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
