/*
 * Copies resources out of the running module and decodes their binary layouts into plain
 * structures. The parsers put a ByteReader over the copied bytes and read the fields strictly in
 * stored order, since the position moves with each read and one wrong width would shift all that
 * follows. Data that ends early throws from the reader, while a wrong header throws from the
 * dialog and menu parsers. What remains after decoding is returned as bytesLeft, so that a caller
 * can check that nothing was left over.
 */
#include "tests/res/resource_reader.h"

#include <stdexcept>

namespace res_test
{

std::string ResourceBytes(LPCWSTR type, LPCWSTR name, WORD language)
{
    HRSRC found = FindResourceExW(nullptr, type, name, language);
    if (!found)
    {
        return {};
    }
    HGLOBAL loaded = LoadResource(nullptr, found);
    // The pointer leads into the loaded module, so there is nothing to free; the bytes are copied
    // out with the size of the resource, zeros included.
    const void* data = loaded ? LockResource(loaded) : nullptr;
    if (!data)
    {
        return {};
    }
    return std::string(static_cast<const char*>(data), SizeofResource(nullptr, found));
}

bool HasResource(LPCWSTR type, LPCWSTR name, WORD language)
{
    return FindResourceExW(nullptr, type, name, language) != nullptr;
}

uint8_t ByteReader::U8()
{
    if (Remaining() < 1)
    {
        throw std::out_of_range("resource ends early");
    }
    return static_cast<uint8_t>(m_bytes[m_pos++]);
}

uint16_t ByteReader::U16()
{
    // The low byte is read in a statement of its own, because C++ does not fix the order in which
    // the operands of | are evaluated. Bytes 34 12 give 0x1234.
    const uint16_t low = U8();
    return static_cast<uint16_t>(low | U8() << 8);
}

uint32_t ByteReader::U32()
{
    const uint32_t low = U16();
    // The cast comes before the shift, as a 16-bit value would otherwise be shifted as a signed
    // int and could overflow it.
    return low | static_cast<uint32_t>(U16()) << 16;
}

std::string ByteReader::Bytes(size_t count)
{
    // Checked before anything moves, so a failed read leaves the position as it was.
    if (Remaining() < count)
    {
        throw std::out_of_range("resource ends early");
    }
    std::string out = m_bytes.substr(m_pos, count);
    m_pos += count;
    return out;
}

std::wstring ByteReader::Text()
{
    std::wstring out;
    // The terminator is consumed but not stored; text without one runs to the end of the data and
    // throws.
    for (wchar_t c = static_cast<wchar_t>(U16()); c != 0; c = static_cast<wchar_t>(U16()))
    {
        out += c;
    }
    return out;
}

void ByteReader::AlignToDword()
{
    // Position 6 skips two bytes to 8; a position that is already a multiple of four stays.
    while (m_pos % 4 != 0)
    {
        U8();
    }
}

NameOrOrdinal NameOrOrdinal::Read(ByteReader& reader)
{
    NameOrOrdinal field;
    const uint16_t first = reader.U16();
    if (first == 0xFFFF)
    {
        field.ordinal = reader.U16();
        return field;
    }
    // Goes on from the unit already read, so a first unit of 0 gives an empty name and reads
    // nothing more.
    for (wchar_t c = static_cast<wchar_t>(first); c != 0; c = static_cast<wchar_t>(reader.U16()))
    {
        field.name += c;
    }
    return field;
}

std::wstring ControlClassName(const NameOrOrdinal& windowClass)
{
    if (!windowClass.ordinal)
    {
        return windowClass.name;
    }
    switch (*windowClass.ordinal)
    {
    case 0x0080:
        return L"Button";
    case 0x0081:
        return L"Edit";
    case 0x0082:
        return L"Static";
    case 0x0083:
        return L"ListBox";
    case 0x0084:
        return L"ScrollBar";
    case 0x0085:
        return L"ComboBox";
    default:
        // An atom outside the predefined ones stays visible as its decimal number, such as "#144".
        return L"#" + std::to_wstring(*windowClass.ordinal);
    }
}

DialogTemplate ParseDialogTemplateEx(const std::string& bytes)
{
    ByteReader reader(bytes);
    DialogTemplate dialog;
    dialog.version = reader.U16();
    dialog.signature = reader.U16();
    // A plain template has its 32-bit style in this place, so these two words tell the formats
    // apart before any other field is trusted.
    if (dialog.version != 1 || dialog.signature != 0xFFFF)
    {
        throw std::runtime_error("not an extended dialog template");
    }
    dialog.helpId = reader.U32();
    dialog.exStyle = reader.U32();
    dialog.style = reader.U32();
    const uint16_t count = reader.U16();
    dialog.x = reader.I16();
    dialog.y = reader.I16();
    dialog.cx = reader.I16();
    dialog.cy = reader.I16();
    dialog.menu = NameOrOrdinal::Read(reader);
    dialog.windowClass = NameOrOrdinal::Read(reader);
    dialog.title = reader.Text();
    // The font fields exist only when the style announces them; reading them regardless would take
    // the first control's bytes for a font.
    if (dialog.style & (DS_SETFONT | DS_SHELLFONT))
    {
        dialog.pointSize = reader.U16();
        dialog.weight = reader.U16();
        dialog.italic = reader.U8();
        dialog.charset = reader.U8();
        dialog.typeface = reader.Text();
    }
    for (uint16_t i = 0; i < count; ++i)
    {
        // Controls start on a four-byte boundary, also after another control's text or extra data.
        // Nothing is skipped after the last one, so any padding there counts in bytesLeft.
        reader.AlignToDword();
        DialogItem item;
        item.helpId = reader.U32();
        item.exStyle = reader.U32();
        item.style = reader.U32();
        item.x = reader.I16();
        item.y = reader.I16();
        item.cx = reader.I16();
        item.cy = reader.I16();
        // The id has 32 bits here, so 0xFFFFFFFF becomes -1, the value of IDC_STATIC.
        item.id = static_cast<int32_t>(reader.U32());
        item.windowClass = NameOrOrdinal::Read(reader);
        item.text = NameOrOrdinal::Read(reader);
        item.extraCount = reader.U16();
        reader.Bytes(item.extraCount);
        dialog.items.push_back(item);
    }
    dialog.bytesLeft = reader.Remaining();
    return dialog;
}

// Reads the items of one level up to the one marked MF_END, with the items of every popup after
// the popup's own entry.
static void ReadMenuLevel(ByteReader& reader, int depth, std::vector<MenuEntry>& entries)
{
    while (true)
    {
        MenuEntry entry;
        entry.depth = depth;
        entry.flags = reader.U16();
        if (!(entry.flags & MF_POPUP))
        {
            entry.id = reader.U16();
        }
        entry.text = reader.Text();
        entries.push_back(entry);
        if (entry.flags & MF_POPUP)
        {
            // The popup's items follow it directly, so they are read before its own MF_END is
            // looked at. For the last popup of a bar, the inner call returns at its last item and
            // the check below then ends the bar.
            ReadMenuLevel(reader, depth + 1, entries);
        }
        if (entry.flags & MF_END)
        {
            return;
        }
    }
}

MenuTemplate ParseMenuTemplate(const std::string& bytes)
{
    ByteReader reader(bytes);
    MenuTemplate menu;
    menu.version = reader.U16();
    menu.headerSize = reader.U16();
    if (menu.version != 0)
    {
        throw std::runtime_error("not a plain menu template");
    }
    // The header size counts extra bytes between the header and the first item.
    reader.Bytes(menu.headerSize);
    ReadMenuLevel(reader, 0, menu.entries);
    menu.bytesLeft = reader.Remaining();
    return menu;
}

DialogInitData ParseDialogInitData(const std::string& bytes)
{
    ByteReader reader(bytes);
    DialogInitData init;
    while (reader.Remaining() >= 2)
    {
        DialogInitRecord record;
        record.control = reader.U16();
        // A control id of 0 closes the list and has no message or length after it. Data that runs
        // out without it leaves terminated false.
        if (record.control == 0)
        {
            init.terminated = true;
            break;
        }
        record.message = reader.U16();
        const uint32_t length = reader.U32();
        record.data = reader.Bytes(length);
        init.records.push_back(record);
    }
    init.bytesLeft = reader.Remaining();
    return init;
}

} // namespace res_test
