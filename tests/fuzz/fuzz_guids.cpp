// GUID replacement on any text: it keeps the text's length and every byte but the hexadecimal
// digits of the GUIDs it replaces, counts exactly what CountGuids counts, finds only GUIDs that
// are GUIDs, and undone (the map turned round) it gives the text back but for letter case.
#include "engine/guids/project_guids.h"
#include "tests/fuzz/fuzz_input.h"

#include <cstdint>
#include <set>
#include <string>

using namespace fuzzing;

namespace
{

bool IsHex(unsigned char ch)
{
    return (ch >= '0' && ch <= '9') || (ch >= 'A' && ch <= 'F') || (ch >= 'a' && ch <= 'f');
}

// A key as the engine gives it: 36 characters, upper case, dashes at 8, 13, 18 and 23.
bool IsKey(const GuidKey& key)
{
    if (key.size() != 36)
    {
        return false;
    }
    for (size_t k = 0; k < key.size(); ++k)
    {
        const bool dash = k == 8 || k == 13 || k == 18 || k == 23;
        if (dash ? key[k] != '-' : !(IsHex(key[k]) && !(key[k] >= 'a' && key[k] <= 'f')))
        {
            return false;
        }
    }
    return true;
}

// Every window of 36 characters shaped like a GUID, wherever it stands, in the bytes and in both
// readings as UTF-16: more than the engine takes for GUIDs, never fewer.
std::set<GuidKey> Shapes(const std::string& bytes)
{
    std::set<GuidKey> shapes;
    for (int width : {1, 2})
    {
        for (int offset = 0; offset < width; ++offset)
        {
            std::string units;
            for (size_t i = offset; i < bytes.size(); i += width)
            {
                units += bytes[i];
            }
            for (size_t i = 0; i + 36 <= units.size(); ++i)
            {
                GuidKey key = units.substr(i, 36);
                for (char& ch : key)
                {
                    ch = static_cast<char>(ch >= 'a' && ch <= 'z' ? ch - 32 : ch);
                }
                if (IsKey(key))
                {
                    shapes.insert(key);
                }
            }
        }
    }
    return shapes;
}

// Another GUID, one to one: each digit moved on by seven.
GuidKey Moved(const GuidKey& key)
{
    constexpr char kDigits[] = "0123456789ABCDEF";
    GuidKey moved = key;
    for (char& ch : moved)
    {
        if (ch != '-')
        {
            const int value = ch <= '9' ? ch - '0' : ch - 'A' + 10;
            ch = kDigits[(value + 7) % 16];
        }
    }
    return moved;
}

std::string Lowered(std::string text)
{
    for (char& ch : text)
    {
        ch = static_cast<char>(ch >= 'A' && ch <= 'Z' ? ch + 32 : ch);
    }
    return text;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzInput input(data, size);
    const GuidFileKind kind = static_cast<GuidFileKind>(input.Byte() % 4);
    const uint8_t picks = input.Byte();
    const std::string original = input.Rest();

    const std::set<GuidKey> shapes = Shapes(original);
    for (const GuidKey& key : FindDefinedGuids(original, kind))
    {
        if (!IsKey(key) || !shapes.count(key))
        {
            Differs("FindDefinedGuids", "not a GUID of the text: " + key);
        }
    }
    GuidMap map;
    GuidMap back;
    int pick = 0;
    for (const GuidKey& key : shapes)
    {
        // Some of them, and never one whose new GUID the text holds already.
        if (((picks >> (pick++ % 8)) & 1) == 0 && !shapes.count(Moved(key)))
        {
            map[key] = Moved(key);
            back[Moved(key)] = key;
        }
    }

    std::string text = original;
    const int replaced = ReplaceGuids(text, kind, map);
    const std::string details = "kind " + std::to_string(static_cast<int>(kind)) + " text " +
                                Shown(original) + " after " + Shown(text);
    if (replaced != CountGuids(original, kind, map))
    {
        Differs("ReplaceGuids", "counts differ: " + details);
    }
    if (text.size() != original.size())
    {
        Differs("ReplaceGuids", "length changed: " + details);
    }
    for (size_t i = 0; i < text.size(); ++i)
    {
        if (text[i] != original[i] && !(IsHex(original[i]) && IsHex(text[i])))
        {
            Differs("ReplaceGuids", "a byte other than a GUID's digit changed: " + details);
        }
    }
    if (ReplaceGuids(text, kind, back) != replaced || Lowered(text) != Lowered(original))
    {
        Differs("ReplaceGuids", "undoing it does not give the text back: " + details);
    }
    return 0;
}
