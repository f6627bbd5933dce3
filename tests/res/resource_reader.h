// Reads the resources linked into this test program back from its own module, byte by byte, and
// decodes the binary formats that the resource compiler writes: extended dialog templates, menu
// templates and dialog-initialisation data.
#pragma once

#include <windows.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace res_test
{

// Russian (Russia): the language of every resource of the program.
constexpr WORD kRussian = MAKELANGID(LANG_RUSSIAN, SUBLANG_RUSSIAN_RUSSIA);

// The bytes of one resource of this module in the given language; empty when there is none.
std::string ResourceBytes(LPCWSTR type, LPCWSTR name, WORD language = kRussian);
bool HasResource(LPCWSTR type, LPCWSTR name, WORD language = kRussian);

// Little-endian reads over a byte string; a read past the end throws std::out_of_range, which
// the tests report as a failure.
class ByteReader
{
public:
    explicit ByteReader(const std::string& bytes) : m_bytes(bytes) {}

    uint8_t U8();
    uint16_t U16();
    int16_t I16() { return static_cast<int16_t>(U16()); }
    uint32_t U32();
    std::string Bytes(size_t count);
    // A NUL-terminated UTF-16 text.
    std::wstring Text();
    // Skips to the next multiple of four bytes from the start.
    void AlignToDword();

    size_t Position() const { return m_pos; }
    size_t Remaining() const { return m_bytes.size() - m_pos; }

private:
    const std::string& m_bytes;
    size_t m_pos = 0;
};

// A field that holds either a number (0xFFFF then the number) or a text; 0 alone is empty text.
struct NameOrOrdinal
{
    std::optional<uint16_t> ordinal;
    std::wstring name;

    static NameOrOrdinal Read(ByteReader& reader);
    bool IsEmpty() const { return !ordinal && name.empty(); }
};

// The class of a dialog control, with the predefined class atoms written as their names
// ("Button", "Edit", "Static", "ListBox", "ScrollBar", "ComboBox").
std::wstring ControlClassName(const NameOrOrdinal& windowClass);

struct DialogItem
{
    uint32_t helpId = 0;
    uint32_t exStyle = 0;
    uint32_t style = 0;
    int16_t x = 0, y = 0, cx = 0, cy = 0;
    int32_t id = 0;
    NameOrOrdinal windowClass;
    NameOrOrdinal text;
    uint16_t extraCount = 0;
};

struct DialogTemplate
{
    uint16_t version = 0;
    uint16_t signature = 0;
    uint32_t helpId = 0;
    uint32_t exStyle = 0;
    uint32_t style = 0;
    int16_t x = 0, y = 0, cx = 0, cy = 0;
    NameOrOrdinal menu;
    NameOrOrdinal windowClass;
    std::wstring title;
    uint16_t pointSize = 0;
    uint16_t weight = 0;
    uint8_t italic = 0;
    uint8_t charset = 0;
    std::wstring typeface;
    std::vector<DialogItem> items;
    size_t bytesLeft = 0; // after the last control
};

// Decodes an extended template (DLGTEMPLATEEX); throws std::runtime_error for another format.
DialogTemplate ParseDialogTemplateEx(const std::string& bytes);

struct MenuEntry
{
    int depth = 0; // 0 for the bar's popups, 1 for their items
    uint16_t flags = 0;
    uint16_t id = 0; // 0 for popups
    std::wstring text;
};

struct MenuTemplate
{
    uint16_t version = 0;
    uint16_t headerSize = 0;
    std::vector<MenuEntry> entries; // each popup followed by its items
    size_t bytesLeft = 0;
};

// Decodes a plain menu template (MENUITEMTEMPLATE).
MenuTemplate ParseMenuTemplate(const std::string& bytes);

struct DialogInitRecord
{
    uint16_t control = 0;
    uint16_t message = 0;
    std::string data;
};

struct DialogInitData
{
    std::vector<DialogInitRecord> records;
    bool terminated = false; // the closing 16-bit zero was found
    size_t bytesLeft = 0;    // after it
};

DialogInitData ParseDialogInitData(const std::string& bytes);

} // namespace res_test
