/*
 * Checks the processor's state block in several ways. It must carry every parameter across
 * instances, follow the framework's binary XML layout, and read a committed fixture back into the
 * same values and bytes. A shared table of damaged or unusual blocks is used twice: once against
 * readStateBlock's verdict, and once against the processor. For the processor, a refused block
 * must leave the saved bytes unchanged. The helpers assemble blocks by hand: stateBlock adds the
 * header and trailing zero, document wraps content in a declaration and root, and param writes one
 * child. Further tests cover unparsable value texts, missing children, and a seeded mutation loop
 * that also runs audio.
 */
#include "QuillomaticProcessor.h"
#include "StateBlockReader.h"
#include "support/ParameterHelpers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <vector>

using namespace quillomatic;

namespace
{
// One row of the table that sets every parameter away from its default and checks it again after a
// restore.
struct SavedValue
{
    const char* id;
    float value; // in the parameter's own units
};

// Every parameter away from its default, in creation order. The committed
// fixture was saved with exactly these values.
const SavedValue nonDefaultValues[] = {
    {"haunt", 0.73f},     {"drift", 0.25f},          {"warp", 0.4f},       {"whisper", 0.62f},
    {"source", 1.0f},     {"seance", 0.35f},         {"release", 5.0f},    {"wobbleShape", 2.0f},
    {"wobbleMode", 1.0f}, {"wobbleFreeMs", 1234.5f}, {"inputGain", -6.5f}, {"outputGain", 3.2f},
    {"scGain", -12.0f},   {"dryWet", 0.8f},
};

// Skewed ranges convert through powers and logarithms on their way to the parameter.
float tolerance(float value)
{
    // The tolerance is relative for large values and absolute for small ones. For example, 1234.5
    // gives 1e-4 * 1234.5 = 0.12345, while 0.25 gives 1e-4 because max clamps the factor to 1.
    return 1e-4f * std::max(1.0f, std::abs(value));
}

float valueOf(QuillomaticProcessor& processor, const char* id)
{
    // Reads the atomic raw value in the parameter's own units, not the normalised 0..1 form. The
    // id must name a parameter in the tree.
    return processor.parameters.getRawParameterValue(id)->load();
}

void setNonDefaultValues(QuillomaticProcessor& processor)
{
    // Applies the whole table in order, so every test starts from the same non-default state the
    // fixture was saved with.
    for (const auto& v : nonDefaultValues)
        setParameter(processor, v.id, v.value);
}

std::vector<float> allValues(QuillomaticProcessor& processor)
{
    // The values follow the table order, so comparing two such vectors compares the same parameter
    // at each index, with exact float equality.
    std::vector<float> values;
    for (const auto& v : nonDefaultValues)
        values.push_back(valueOf(processor, v.id));
    return values;
}

juce::MemoryBlock save(QuillomaticProcessor& processor)
{
    juce::MemoryBlock block;
    processor.getStateInformation(block);
    return block;
}

void restore(QuillomaticProcessor& processor, const juce::MemoryBlock& block)
{
    // The int cast assumes blocks stay far below INT_MAX bytes, which holds for every block built
    // here.
    processor.setStateInformation(block.getData(), static_cast<int>(block.getSize()));
}

void restore(QuillomaticProcessor& processor, const std::string& block)
{
    processor.setStateInformation(block.data(), static_cast<int>(block.size()));
}

void appendLittleEndian32(std::string& block, std::uint32_t value)
{
    // Writes the least significant byte first. For example, 0x00000100 becomes the bytes 00 01 00
    // 00, the order the layout test reassembles at offsets 4 to 7.
    for (int shift = 0; shift < 32; shift += 8)
        block += static_cast<char>((value >> shift) & 0xff);
}

// A block as the framework writes it, or with another length field.
std::string stateBlock(const std::string& xml, std::optional<std::uint32_t> lengthField = {})
{
    std::string block;
    // The block is a 4-byte magic, a 4-byte length of the XML text, the text, and one zero byte.
    // An honest block is therefore xml.size() + 9 bytes long.
    appendLittleEndian32(block, stateBlockMagic);
    // Passing lengthField lets a case make the header claim zero, more or less text than is
    // present, or a value that is negative when read as signed.
    appendLittleEndian32(block, lengthField.value_or(static_cast<std::uint32_t>(xml.size())));
    block += xml;
    block += '\0';
    return block;
}

std::string document(const std::string& root, const std::string& content, const std::string& prolog = {})
{
    // A space always sits between the prolog and the root start tag, so even with no prolog the
    // root follows the declaration after white space.
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>" + prolog + " <" + root + ">" + content + "</" + root +
           ">";
}

std::string param(const std::string& id, const std::string& value)
{
    // Id and value are pasted in without escaping, so texts such as "&x;" reach the parser as
    // entity references.
    return "<PARAM id=\"" + id + "\" value=\"" + value + "\"/>";
}

std::string repeated(const std::string& s, int times)
{
    std::string result;
    for (int i = 0; i < times; ++i)
        result += s;
    return result;
}

// 0.9 differs from haunt's table value, so an accepted block visibly changes haunt and a refused
// one leaves 0.73.
const std::string hauntHigh = param("haunt", "0.9"); // haunt is 0.73 before each restore

TEST(StateBlock, SaveThenRestoreKeepsEveryValueAcrossInstances)
{
    QuillomaticProcessor saved;
    setNonDefaultValues(saved);
    // Saved from one instance and restored into a second, so nothing can pass through shared state
    // in a single object.
    const auto block = save(saved);

    QuillomaticProcessor restored;
    restore(restored, block);

    // Exact equality between the two instances, then a tolerance check against the table, since
    // skewed ranges may round the stored value.
    EXPECT_EQ(allValues(restored), allValues(saved));
    for (const auto& v : nonDefaultValues)
        EXPECT_NEAR(valueOf(restored, v.id), v.value, tolerance(v.value)) << v.id;
}

TEST(StateBlock, HasTheFrameworkBinaryXmlLayout)
{
    QuillomaticProcessor processor;
    setNonDefaultValues(processor);
    const auto block = save(processor);
    const auto* bytes = static_cast<const unsigned char*>(block.getData());
    const auto size = block.getSize();

    // At least the 8-byte header and the trailing zero, plus one byte of text.
    ASSERT_GT(size, 9u);
    EXPECT_EQ(std::memcmp(bytes, "VC2!", 4), 0);
    // Reassembles the little-endian length. It counts only the XML text, so it equals the size
    // minus the 8-byte header and the 1 zero byte.
    const auto length =
        static_cast<std::uint32_t>(bytes[4] | bytes[5] << 8 | bytes[6] << 16 | bytes[7] << 24);
    EXPECT_EQ(length, size - 9);
    EXPECT_EQ(bytes[size - 1], 0);

    const auto text =
        juce::String::fromUTF8(reinterpret_cast<const char*>(bytes + 8), static_cast<int>(length));
    EXPECT_TRUE(text.startsWith("<?xml"));
    // Neither a carriage return nor a line feed may appear anywhere in the text.
    EXPECT_FALSE(text.containsAnyOf("\r\n")) << "a single line";

    const auto xml = juce::parseXML(text);
    ASSERT_NE(xml, nullptr);
    EXPECT_EQ(xml->getTagName(), "Parameters");
    // One child per entry in nonDefaultValues.
    EXPECT_EQ(xml->getNumChildElements(), 14);

    std::set<juce::String> ids;
    for (const auto* child : xml->getChildIterator())
    {
        EXPECT_EQ(child->getTagName(), "PARAM");
        const auto id = child->getStringAttribute("id");
        ASSERT_NE(processor.parameters.getParameter(id), nullptr) << id;
        ASSERT_TRUE(child->hasAttribute("value")) << id;
        // The attribute is read as a double and narrowed to float, so it must match the live raw
        // value bit for bit, not merely within tolerance.
        EXPECT_EQ(static_cast<float>(child->getDoubleAttribute("value")), valueOf(processor, id.toRawUTF8()))
            << id;
        ids.insert(id);
    }
    // Fourteen distinct ids over fourteen children means no parameter is written twice.
    EXPECT_EQ(ids.size(), 14u);
}

TEST(StateBlock, CommittedFixtureRestoresEveryValue)
{
    // Saved once by this version; every later version must read it the same way.
    juce::MemoryBlock block;
    // QUILLOMATIC_FIXTURES_DIR comes from the build. If the file cannot be loaded, the test stops
    // here rather than restoring an empty block.
    ASSERT_TRUE(juce::File(QUILLOMATIC_FIXTURES_DIR "/state-1.0.0.bin").loadFileAsData(block));

    QuillomaticProcessor processor;
    restore(processor, block);

    for (const auto& v : nonDefaultValues)
        EXPECT_NEAR(valueOf(processor, v.id), v.value, tolerance(v.value)) << v.id;

    // Saving is the framework's writer, unchanged: the same bytes come back, and a
    // fresh save of the same values writes them too.
    EXPECT_EQ(save(processor), block);
    QuillomaticProcessor fresh;
    setNonDefaultValues(fresh);
    // A fresh instance given the same values writes identical bytes, so the output depends on
    // values alone, not on how they were reached.
    EXPECT_EQ(save(fresh), block);
}

// One input for both table-driven tests: the verdict the reader must give, and whether the
// processor ends up with haunt at 0.9.
struct BlockCase
{
    const char* name;
    std::string block;
    StateBlockVerdict verdict;
    // In this table, this flag is true exactly for the cases whose verdict is accepted.
    bool restoresHaunt; // the block is accepted and sets haunt to 0.9
};

// Built anew on each call, so each test gets its own copies. The cases cover the header, the size
// and depth caps, document type declarations, character encoding and markup syntax.
std::vector<BlockCase> blockCases()
{
    using V = StateBlockVerdict;
    const auto valid = document("Parameters", hauntHigh);
    // A complete block whose only child sets haunt to the given text, for cases where the damage
    // sits inside one value.
    const auto withValue = [](const std::string& value)
    { return stateBlock(document("Parameters", param("haunt", value))); };

    std::string wrongMagic = stateBlock(valid);
    // Only the magic changes. The length and the XML stay valid, so the magic alone decides the
    // verdict.
    wrongMagic[2] = '3';

    // The byte 0xff can never occur in UTF-8, so this text must be refused as malformed.
    std::string notUtf8 = document("Parameters", param("haunt", "0.9\xff"));
    const std::string overlongLt = "\xc0\xbc";
    std::string zeroInside = valid;
    // Puts a zero byte where the first child's '<' was, inside the text itself and separate from
    // the block's own trailing zero.
    zeroInside[valid.find("<PARAM")] = '\0';

    std::string utf16 = "\xff\xfe"; // the byte-order mark, then little-endian UTF-16
    // Each ASCII character is followed by a zero byte, which is its little-endian UTF-16 form.
    for (const char c : document("Parameters", hauntHigh))
        utf16 += std::string{c, '\0'};

    // Each level multiplies by ten: c expands to 10 b's of 10 a's each, so 100 copies. The
    // expected verdict refuses the declaration before any expansion happens.
    const std::string laughs = "<!DOCTYPE Parameters [<!ENTITY a \"0.9\">" +
                               std::string("<!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;\">") +
                               "<!ENTITY c \"&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;\">]>";

    // Header faults, including a zero length and 0xffffffff, give notAStateBlock. A length beyond
    // the data is accepted because the text is cut to what is present. 20000 "<a>" tags (60000
    // bytes) are not too large, but 70000 dashes or 300000 bytes are, so the cap lies between
    // those sizes. A grandchild is already too deep, so only the root and its children may nest.
    // Any DOCTYPE is refused, but a lower-case one is merely malformed. The declared encoding is
    // ignored in favour of UTF-8.
    return {
        {"empty", "", V::notAStateBlock, false},
        {"8 bytes", stateBlock("").substr(0, 8), V::notAStateBlock, false},
        {"wrong magic", wrongMagic, V::notAStateBlock, false},
        {"length 0", stateBlock(valid, 0), V::notAStateBlock, false},
        {"negative length", stateBlock(valid, 0xffffffffu), V::notAStateBlock, false},
        {"not XML", stateBlock("a cup of tea"), V::malformed, false},
        {"another root", stateBlock(document("Preset", hauntHigh)), V::anotherRoot, false},
        {"mixed-case root", stateBlock(document("pArAmEtErS", hauntHigh)), V::accepted, true},
        {"length beyond the data", stateBlock(valid, 100000), V::accepted, true},
        {"length cut inside the text", stateBlock(valid, static_cast<std::uint32_t>(valid.size() - 20)),
         V::malformed, false},
        {"junk after the root", stateBlock(valid + "<junk &"), V::accepted, true},
        {"text over the size cap",
         stateBlock(document("Parameters", hauntHigh + "<!--" + std::string(70000, '-') + " -->")),
         V::tooLarge, false},
        {"300 KB of nested elements", stateBlock(document("Parameters", repeated("<a>", 100000))),
         V::tooLarge, false},
        {"20000 levels under the size cap", stateBlock(document("Parameters", repeated("<a>", 20000))),
         V::nestedTooDeep, false},
        {"a grandchild", stateBlock(document("Parameters", "<PARAM id=\"haunt\" value=\"0.9\"><x/></PARAM>")),
         V::nestedTooDeep, false},
        {"nesting past the limit after a good child",
         stateBlock(document("Parameters", hauntHigh + "<a><b><c/></b></a>")), V::nestedTooDeep, false},
        {"nesting after the root, which is never read", stateBlock(valid + repeated("<a>", 20000)),
         V::accepted, true},
        {"DOCTYPE with an entity",
         stateBlock(
             document("Parameters", param("haunt", "&x;"), "<!DOCTYPE Parameters [<!ENTITY x \"0.9\">]>")),
         V::declaresDocumentType, false},
        {"DOCTYPE alone", stateBlock(document("Parameters", hauntHigh, "<!DOCTYPE Parameters>")),
         V::declaresDocumentType, false},
        {"DOCTYPE naming an external file",
         stateBlock(document("Parameters", hauntHigh, "<!DOCTYPE Parameters SYSTEM \"/etc/hostname\">")),
         V::declaresDocumentType, false},
        {"lower-case doctype", stateBlock(document("Parameters", hauntHigh, "<!doctype Parameters>")),
         V::malformed, false},
        {"nested entities (billion laughs)",
         stateBlock(document("Parameters", param("haunt", "&c;"), laughs)), V::declaresDocumentType, false},
        {"external entity",
         stateBlock(document("Parameters", param("haunt", "&x;"),
                             "<!DOCTYPE Parameters [<!ENTITY x SYSTEM \"/etc/hostname\">]>")),
         V::declaresDocumentType, false},
        {"parameter entity",
         stateBlock(document("Parameters", hauntHigh,
                             "<!DOCTYPE Parameters [<!ENTITY % p \"<!ENTITY x '0.9'>\"> %p;]>")),
         V::declaresDocumentType, false},
        {"entity declaration in a comment",
         stateBlock(document("Parameters", "<!-- <!entity x 'y'> -->" + hauntHigh)), V::accepted, true},
        {"undeclared entity", withValue("&x;"), V::malformed, false},
        {"upper-case name of a predefined entity", stateBlock(document("Parameters", "&AMP;" + hauntHigh)),
         V::malformed, false},
        {"predefined entities and character references",
         stateBlock(document("Parameters", "&lt;&gt;&amp;&quot;&apos;" + param("haunt", "&#x30;&#46;9"))),
         V::accepted, true},
        {"character reference to a control character", stateBlock(document("Parameters", "&#1;" + hauntHigh)),
         V::malformed, false},
        {"not UTF-8", stateBlock(notUtf8), V::malformed, false},
        {"overlong '<'",
         stateBlock(document("Parameters", overlongLt + "a>" + hauntHigh + overlongLt + "/a>")), V::malformed,
         false},
        {"overlong '.' in a value",
         withValue("0\xc0\xae"
                   "9"),
         V::malformed, false},
        {"UTF-16 surrogate", withValue("0.9\xed\xa0\x80"), V::malformed, false},
        {"code point beyond U+10FFFF", withValue("0.9\xf4\x90\x80\x80"), V::malformed, false},
        {"noncharacter U+FFFE", stateBlock(document("Parameters", "\xef\xbf\xbe" + hauntHigh)), V::malformed,
         false},
        {"control character in text", stateBlock(document("Parameters", "\x01" + hauntHigh)), V::malformed,
         false},
        {"UTF-16 with a byte-order mark", stateBlock(utf16), V::malformed, false},
        {"UTF-8 byte-order mark", stateBlock("\xef\xbb\xbf" + valid), V::accepted, true},
        {"declared in another encoding, read as UTF-8",
         stateBlock("<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><Parameters>\xc3\xa9" + hauntHigh +
                    "</Parameters>"),
         V::accepted, true},
        {"white space before the XML declaration", stateBlock(" " + valid), V::malformed, false},
        {"unknown entity hiding markup", stateBlock(document("Parameters", "&" + hauntHigh + ";")),
         V::malformed, false},
        {"name starting with a digit",
         stateBlock(document("Parameters", "<PARAM 1d=\"haunt\"/>" + hauntHigh)), V::malformed, false},
        {"the same attribute twice",
         stateBlock(document("Parameters", "<PARAM id=\"haunt\" value=\"0.5\" value=\"0.9\"/>")),
         V::malformed, false},
        {"an attribute and its base64: namesake",
         stateBlock(document("Parameters", "<PARAM id=\"haunt\" value=\"0.9\" base64:value=\"1.AA==\"/>")),
         V::accepted, true},
        {"attribute names differing in letter case",
         stateBlock(document("Parameters", "<PARAM id=\"haunt\" value=\"0.9\" VALUE=\"0.1\"/>")), V::accepted,
         true},
        {"comment inside a start tag",
         stateBlock(document("Parameters", "<PARAM <!-- c --> id=\"haunt\" value=\"0.9\"/>")), V::malformed,
         false},
        {"text after a processing instruction", stateBlock(document("Parameters", hauntHigh + "<?pi?>tea")),
         V::accepted, true},
        {"text after a processing instruction inside a child",
         stateBlock(document("Parameters", "<PARAM id=\"haunt\" value=\"0.9\"><?pi?>tea</PARAM>")),
         V::accepted, true},
        {"XML declaration inside the root",
         stateBlock(document("Parameters", "<?xml version=\"1.0\"?>" + hauntHigh)), V::malformed, false},
        {"unclosed processing instruction", stateBlock(document("Parameters", "<?pi " + hauntHigh)),
         V::malformed, false},
        {"unquoted attribute", stateBlock(document("Parameters", "<PARAM id=haunt value=\"0.9\"/>")),
         V::malformed, false},
        {"truncated", stateBlock(valid.substr(0, valid.find("0.9"))), V::malformed, false},
        {"root cut inside its start tag", stateBlock("<Parameters a=\"1\""), V::malformed, false},
        {"zero byte inside", stateBlock(zeroInside), V::malformed, false},
        {"text, comments, CDATA and character references",
         stateBlock(document("Parameters", "tea \xc3\xa9 \xf0\x9f\xab\x96 <!-- c --><![CDATA[x]]><?pi?>" +
                                               param("haunt", "0&#46;9"))),
         V::accepted, true},
        {"close tag cut at the end",
         stateBlock("<Parameters>" + hauntHigh + "</Param", static_cast<std::uint32_t>(100000)), V::malformed,
         false},
    };
}

// Calls the reader directly with "Parameters" as the expected root and checks only the verdict.
TEST(StateBlockReader, ReadsBlocksAndRefusesHostileOnes)
{
    for (const auto& c : blockCases())
        EXPECT_EQ(readStateBlock(c.block.data(), static_cast<int>(c.block.size()), "Parameters").verdict,
                  c.verdict)
            << c.name;
}

TEST(StateBlockReader, CutsTheTextToTheDataPresent)
{
    // The header claims 100000 bytes, but the block holds 8 + 13 + 1 = 22. The text is cut to 22 -
    // 8 = 14 bytes: the 13 characters plus the trailing zero.
    const auto block = stateBlock("<Parameters/>", 100000);
    const auto text = stateBlockText(block.data(), static_cast<int>(block.size()));
    ASSERT_TRUE(text.has_value());
    EXPECT_EQ(text->size(), block.size() - 8);
}

TEST(StateBlock, AcceptsOnlyParametersTreesAndIgnoresEverythingElse)
{
    for (const auto& c : blockCases())
    {
        // A new processor for each case, so one case's restore cannot affect the next.
        QuillomaticProcessor processor;
        setNonDefaultValues(processor);
        // The reference bytes that a refused block must leave untouched.
        const auto before = save(processor);

        restore(processor, c.block);

        if (c.restoresHaunt)
        {
            // Exact equality holds because "0.9" parses to the same float as the literal.
            EXPECT_EQ(valueOf(processor, "haunt"), 0.9f) << c.name;
            // Even the mixed-case root leaves the state tree typed "Parameters".
            EXPECT_EQ(processor.parameters.state.getType().toString(), "Parameters") << c.name;
        }
        else
        {
            // A refused block must change nothing at all, so the whole saved block is compared,
            // not just haunt.
            EXPECT_EQ(save(processor), before) << c.name << " changed the state";
        }
        // An empty description means every parameter passed the helper's finite and in-range
        // check, whatever the verdict.
        EXPECT_EQ(describeParameterOutOfRange(processor), "") << c.name;
    }
}

TEST(StateBlock, ValuesThatAreNotFiniteNumbersLeaveTheirParameters)
{
    // An empty expected value means the parameter keeps its value from before the restore.
    // Otherwise the text is parsed and clamped. For example, "99" gives outputGain 12, "-1e30"
    // gives scGain -24 and "1e300" gives dryWet 1. Surrounding spaces and a leading '+' are
    // accepted.
    const struct
    {
        const char* id;
        const char* saved;
        std::optional<float> expected; // none: the value from before the restore
    } cases[] = {
        {"haunt", "nan", {}},        {"drift", "inf", {}},        {"warp", "-inf", {}},
        {"whisper", "tea", {}},      {"seance", "", {}},          {"release", "1e999", {}},
        {"wobbleShape", "0.5x", {}}, {"source", "NaN", {}},       {"wobbleFreeMs", " 1000 ", 1000.0f},
        {"inputGain", "+6", 6.0f},   {"outputGain", "99", 12.0f}, {"scGain", "-1e30", -24.0f},
        {"dryWet", "1e300", 1.0f},   {"wobbleMode", "0", 0.0f},
    };

    // All fourteen children go into one block, so a single restore must handle good and bad texts
    // side by side.
    std::string children;
    for (const auto& c : cases)
        children += param(c.id, c.saved);

    // untouched holds the same pre-restore values, for cases where the parameter must keep them.
    QuillomaticProcessor processor, untouched;
    setNonDefaultValues(processor);
    setNonDefaultValues(untouched);
    restore(processor, stateBlock(document("Parameters", children)));

    for (const auto& c : cases)
    {
        if (c.expected)
            EXPECT_NEAR(valueOf(processor, c.id), *c.expected, tolerance(*c.expected))
                << c.id << " = " << c.saved;
        else
            EXPECT_EQ(valueOf(processor, c.id), valueOf(untouched, c.id)) << c.id << " = " << c.saved;
    }
    EXPECT_EQ(describeParameterOutOfRange(processor), "");

    // The tree now holds the kept values too: the next save carries them.
    QuillomaticProcessor next;
    // A second instance restored from the processor's save must match it, so values kept despite
    // bad texts are also written out.
    restore(next, save(processor));
    EXPECT_EQ(allValues(next), allValues(processor));
}

TEST(StateBlock, AParameterLeftOutTakesItsDefault)
{
    // The framework's tree resets a parameter without a child, and the next save
    // brings back the same values.
    QuillomaticProcessor processor;
    setNonDefaultValues(processor);
    // The block holds only haunt, so the other thirteen parameters have no child.
    restore(processor, stateBlock(document("Parameters", hauntHigh)));

    QuillomaticProcessor defaults;
    // Every parameter except haunt must equal a fresh processor's default.
    for (const auto& v : nonDefaultValues)
        EXPECT_EQ(valueOf(processor, v.id), std::string(v.id) == "haunt" ? 0.9f : valueOf(defaults, v.id))
            << v.id;

    QuillomaticProcessor next;
    // next starts away from the defaults, so a match shows that the saved block brings the
    // defaults back as well.
    setNonDefaultValues(next);
    restore(next, save(processor));
    EXPECT_EQ(allValues(next), allValues(processor));
}

// Random damage to a valid block: bit flips, markup bytes, truncations, length
// fields and value texts. Whatever gets through, parameters stay finite and in
// range and the engine keeps producing finite audio.
TEST(StateBlock, MutatedBlocksNeverPoisonParametersOrAudio)
{
    QuillomaticProcessor processor;
    setNonDefaultValues(processor);
    const auto saved = save(processor);
    const std::string valid(static_cast<const char*>(saved.getData()), saved.getSize());

    constexpr int blockSize = 128; // samples
    // Prepared once before the loop, and the same instance is reused for every round, as a host
    // would keep one plug-in.
    processor.prepareToPlay(44100.0, blockSize);
    juce::AudioBuffer<float> buffer(processor.getTotalNumInputChannels(), blockSize);
    juce::MidiBuffer midi;

    // A fixed seed gives the same 4000 blocks on every run, so a failing round number can be
    // reproduced.
    std::mt19937 random(0x5eed);
    // Returns a value in 0..n-1, so n must be nonzero. The loop condition keeps the block
    // non-empty wherever block.size() is passed.
    const auto below = [&random](size_t n) { return static_cast<size_t>(random() % n); };
    // sizeof minus one below leaves out the terminating zero, so only the listed markup characters
    // are chosen.
    const char markup[] = "<>/\"'&;=!?-#x \t0.9e";
    const char* const valueTexts[] = {"nan", "inf", "-inf", "1e38", "-3e38", "1e-45", "", " 7 ", "0x1p3"};

    for (int round = 0; round < 4000; ++round)
    {
        auto block = valid;
        // One to three mutations per round. The loop stops early if a truncation empties the
        // block.
        for (int mutations = 1 + static_cast<int>(below(3)); mutations > 0 && !block.empty(); --mutations)
        {
            switch (below(5))
            {
                case 0:
                    // Flips exactly one bit of one byte.
                    block[below(block.size())] ^= static_cast<char>(1 << below(8));
                    break;
                case 1:
                    block[below(block.size())] = markup[below(sizeof(markup) - 1)];
                    break;
                case 2:
                    // Truncates to any length from 0 up to the full size.
                    block.resize(below(block.size() + 1));
                    break;
                case 3:
                    // Only blocks that still have a whole header get a new length. The choices
                    // include zero, signed-negative values, the honest length and random values.
                    if (block.size() >= 8)
                    {
                        const std::uint32_t lengths[] = {0u,
                                                         0xffffffffu,
                                                         1u,
                                                         static_cast<std::uint32_t>(block.size() - 9),
                                                         static_cast<std::uint32_t>(block.size() + 1000),
                                                         0x7fffffffu,
                                                         0x80000000u,
                                                         static_cast<std::uint32_t>(random())};
                        const auto length = lengths[below(std::size(lengths))];
                        for (int i = 0; i < 4; ++i)
                            block[4 + static_cast<size_t>(i)] = static_cast<char>((length >> (8 * i)) & 0xff);
                    }
                    break;
                default:
                {
                    // Searches forward from a random position, so a late start may find no value
                    // attribute, and then this mutation does nothing.
                    const auto at = block.find("value=\"", below(block.size() + 1));
                    if (at != std::string::npos)
                    {
                        const auto start = at + 7;
                        const auto end = block.find('"', start);
                        if (end != std::string::npos)
                            block.replace(start, end - start, valueTexts[below(std::size(valueTexts))]);
                    }
                }
            }
        }

        // Whatever the block's verdict, the parameters must stay finite and in range before any
        // audio runs.
        restore(processor, block);
        const auto problem = describeParameterOutOfRange(processor);
        ASSERT_EQ(problem, "") << "round " << round;

        // Fills the buffer with noise in [-0.5, 0.5] each round, so processing sees fresh input
        // after every restore.
        for (int c = 0; c < buffer.getNumChannels(); ++c)
            for (int i = 0; i < blockSize; ++i)
                buffer.setSample(c, i,
                                 static_cast<float>(random()) / static_cast<float>(random.max()) - 0.5f);
        processor.processBlock(buffer, midi);
        // Checks only the output channels, which processBlock writes.
        ASSERT_TRUE(allFinite(buffer, processor.getTotalNumOutputChannels())) << "round " << round;
    }
}
} // namespace
