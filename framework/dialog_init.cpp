/*
 * Decodes the little-endian records of a dialog-initialisation resource and delivers them to the
 * dialog's controls. ParseDialogInitData copies each complete record out of the raw bytes and
 * reports whether the list was properly closed. ApplyDialogInitData locates the resource, parses
 * all of it and only then starts sending, so a damaged resource cannot leave a dialog half
 * configured.
 */
#include "framework/dialog_init.h"

namespace
{
// Assembles the value byte by byte, so p needs no alignment: the bytes 7C 03 give 0x037C.
uint16_t ReadU16(const uint8_t* p)
{
    return static_cast<uint16_t>(p[0] | (p[1] << 8));
}

uint32_t ReadU32(const uint8_t* p)
{
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
           (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

constexpr size_t kHeaderSize = 8; // control id, message, length
} // namespace

std::vector<DialogInitRecord> ParseDialogInitData(const uint8_t* data, size_t size,
                                                  bool* wellFormed)
{
    std::vector<DialogInitRecord> records;
    bool terminated = false;
    size_t pos = 0;
    // pos never passes size, so the unsigned subtraction cannot wrap. Null data, or fewer than two
    // bytes left, ends the loop with terminated still false.
    while (data && size - pos >= 2)
    {
        const uint16_t controlId = ReadU16(data + pos);
        if (controlId == 0)
        {
            terminated = true;
            break;
        }
        if (size - pos < kHeaderSize)
        {
            break;
        }
        const uint16_t message = ReadU16(data + pos + 2);
        const uint32_t length = ReadU32(data + pos + 4);
        pos += kHeaderSize;
        // Compared with the bytes left instead of being added to pos, which could overflow for a
        // huge length. With 5 bytes left, a length of 5 is accepted and 6 is not.
        if (length > size - pos)
        {
            break; // the length claims more than the resource holds
        }
        DialogInitRecord record;
        record.controlId = controlId;
        record.message = message;
        record.data.assign(data + pos, data + pos + length);
        records.push_back(std::move(record));
        pos += length;
    }
    if (wellFormed)
    {
        *wellFormed = terminated;
    }
    return records;
}

bool ApplyDialogInitData(HWND dialog, HINSTANCE module, const wchar_t* templateName)
{
    if (!dialog || !templateName)
    {
        return false;
    }
    if (!module)
    {
        module = GetModuleHandleW(nullptr);
    }
    HRSRC info = FindResourceW(module, templateName, MAKEINTRESOURCEW(kDialogInitResourceType));
    if (!info)
    {
        return false;
    }
    HGLOBAL loaded = LoadResource(module, info);
    const auto* bytes = static_cast<const uint8_t*>(loaded ? LockResource(loaded) : nullptr);
    if (!bytes)
    {
        return false;
    }
    bool wellFormed = false;
    const std::vector<DialogInitRecord> records =
        ParseDialogInitData(bytes, SizeofResource(module, info), &wellFormed);
    if (!wellFormed)
    {
        return false;
    }
    for (const DialogInitRecord& record : records)
    {
        HWND control = GetDlgItem(dialog, record.controlId);
        if (!control || record.message != kControlInitMessage)
        {
            continue;
        }
        SendMessageW(control, kControlInitMessage, static_cast<WPARAM>(record.data.size()),
                     reinterpret_cast<LPARAM>(record.data.data()));
    }
    return true;
}
