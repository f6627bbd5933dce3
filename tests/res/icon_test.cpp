// The application icon group: its three images, their stored form and the picture itself.
#include "res/resource.h"
#include "tests/res/resource_reader.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

using namespace res_test;

namespace
{

struct ExpectedImage
{
    int size;
    uint32_t bytes;
};

// Each length is a 40-byte header, 4 bytes per pixel, and a mask of one bit per pixel with rows
// padded to 4 bytes. For 48: 40 + 9216 + 48 * 8 = 9640; for 24: 40 + 2304 + 24 * 4 = 2440.
const ExpectedImage kImages[] = {{128, 67624}, {48, 9640}, {24, 2440}};

// One directory entry of the group, with its fields in stored order. An entry takes 14 bytes in
// the resource; ReadGroup reads it field by field, so padding in this struct does no harm.
struct GroupEntry
{
    uint8_t width, height, colours, reserved;
    uint16_t planes, bitCount;
    uint32_t bytes;
    uint16_t id;
};

// Uses EXPECT throughout, since ASSERT can't be used in a function that returns a value. Callers
// therefore check the number of entries themselves before they index kImages.
std::vector<GroupEntry> ReadGroup()
{
    const std::string bytes = ResourceBytes(RT_GROUP_ICON, MAKEINTRESOURCEW(IDR_MAINFRAME));
    ByteReader reader(bytes);
    EXPECT_EQ(reader.U16(), 0); // reserved
    EXPECT_EQ(reader.U16(), 1); // icons, not cursors
    // The third number of the header is the count of entries, which sizes the list for the loop.
    std::vector<GroupEntry> entries(reader.U16());
    for (GroupEntry& entry : entries)
    {
        entry.width = reader.U8();
        entry.height = reader.U8();
        entry.colours = reader.U8();
        entry.reserved = reader.U8();
        entry.planes = reader.U16();
        entry.bitCount = reader.U16();
        entry.bytes = reader.U32();
        entry.id = reader.U16();
    }
    EXPECT_EQ(reader.Remaining(), 0u);
    return entries;
}

// One image of the group, decoded: straight-alpha BGRA pixels top-down and the AND mask.
struct Image
{
    int size = 0;
    std::string bgra; // 4 bytes per pixel, rows top-down
    std::vector<bool> transparentInMask;

    // The cast brings the byte back to 0 to 255, as char may be signed and 255 would otherwise
    // read as -1.
    uint8_t Alpha(int x, int y) const { return static_cast<uint8_t>(bgra[4 * (y * size + x) + 3]); }
};

// Takes an image apart in stored order: header, colour rows, mask rows. The size comes from the
// caller, not the header, so the check that nothing remains also shows that the two agree in
// length.
Image DecodeImage(const std::string& bytes, int size)
{
    ByteReader reader(bytes);
    Image image;
    image.size = size;
    reader.Bytes(40);
    const std::string colour = reader.Bytes(4u * size * size);
    // Mask rows are padded to whole 32-bit units: 24 pixels give 55 / 32 * 4 = 4 bytes, 48 give 8.
    const int maskStride = (size + 31) / 32 * 4;
    const std::string mask = reader.Bytes(static_cast<size_t>(maskStride) * size);
    EXPECT_EQ(reader.Remaining(), 0u);
    image.bgra.resize(colour.size());
    image.transparentInMask.resize(static_cast<size_t>(size) * size);
    for (int row = 0; row < size; ++row) // stored bottom-up
    {
        const int y = size - 1 - row;
        // Both ranges are one row long, so the string keeps its size. Stored row 0 lands in the
        // last row of the picture.
        image.bgra.replace(4 * y * size, 4 * size, colour, 4 * row * size, 4 * size);
        for (int x = 0; x < size; ++x)
        {
            // The highest bit of a byte is its leftmost pixel: x = 10 is in byte 1, shifted right
            // by 5.
            image.transparentInMask[y * size + x] =
                (static_cast<uint8_t>(mask[row * maskStride + x / 8]) >> (7 - x % 8)) & 1;
        }
    }
    return image;
}

TEST(Icon, GroupListsThreeImagesLargestFirst)
{
    const std::vector<GroupEntry> entries = ReadGroup();
    // The loop indexes kImages by entry, so the counts must agree first. The order matters too:
    // entry i is compared with image i.
    ASSERT_EQ(entries.size(), std::size(kImages));
    for (size_t i = 0; i < entries.size(); ++i)
    {
        SCOPED_TRACE("image " + std::to_string(i + 1));
        EXPECT_EQ(entries[i].width, kImages[i].size);
        EXPECT_EQ(entries[i].height, kImages[i].size);
        EXPECT_EQ(entries[i].colours, 0);
        EXPECT_EQ(entries[i].reserved, 0);
        EXPECT_EQ(entries[i].planes, 1);
        EXPECT_EQ(entries[i].bitCount, 32);
        EXPECT_EQ(entries[i].bytes, kImages[i].bytes);
    }
}

TEST(Icon, EachImageIsAnUncompressedBitmapWithDoubledHeight)
{
    const std::vector<GroupEntry> entries = ReadGroup();
    ASSERT_EQ(entries.size(), std::size(kImages));
    for (size_t i = 0; i < entries.size(); ++i)
    {
        SCOPED_TRACE("image " + std::to_string(i + 1));
        const std::string bytes = ResourceBytes(RT_ICON, MAKEINTRESOURCEW(entries[i].id));
        // Also makes sure that the header copied below lies within the data.
        ASSERT_EQ(bytes.size(), kImages[i].bytes);
        // Icon images may also be stored as PNG files, which begin with these 8 bytes; DecodeImage
        // can only read the bitmap form.
        EXPECT_NE(bytes.substr(0, 8), std::string("\x89PNG\r\n\x1a\n", 8));

        BITMAPINFOHEADER header{};
        // Copied out, since the bytes of a string needn't be aligned for the struct.
        memcpy(&header, bytes.data(), sizeof header);
        EXPECT_EQ(header.biSize, 40u);
        EXPECT_EQ(header.biWidth, kImages[i].size);
        // The height in an icon's header covers the colour rows and the mask rows together: 256
        // for the image of 128.
        EXPECT_EQ(header.biHeight, 2 * kImages[i].size);
        EXPECT_EQ(header.biPlanes, 1);
        EXPECT_EQ(header.biBitCount, 32);
        EXPECT_EQ(header.biCompression, static_cast<DWORD>(BI_RGB));

        // Windows makes an icon of every image at its own size.
        HICON icon =
            CreateIconFromResourceEx(reinterpret_cast<PBYTE>(const_cast<char*>(bytes.data())),
                                     static_cast<DWORD>(bytes.size()), TRUE, 0x00030000,
                                     kImages[i].size, kImages[i].size, LR_DEFAULTCOLOR);
        EXPECT_NE(icon, nullptr);
        if (icon)
        {
            DestroyIcon(icon);
        }
    }
}

TEST(Icon, LoadsByGroupAtEachSize)
{
    for (const ExpectedImage& image : kImages)
    {
        HICON icon = static_cast<HICON>(LoadImageW(GetModuleHandleW(nullptr),
                                                   MAKEINTRESOURCEW(IDR_MAINFRAME), IMAGE_ICON,
                                                   image.size, image.size, LR_DEFAULTCOLOR));
        ASSERT_NE(icon, nullptr) << image.size;
        ICONINFO info{};
        ASSERT_TRUE(GetIconInfo(icon, &info));
        BITMAP colour{};
        GetObjectW(info.hbmColor, sizeof colour, &colour);
        EXPECT_EQ(colour.bmWidth, image.size);
        EXPECT_EQ(colour.bmHeight, image.size);
        // GetIconInfo makes new bitmaps that the caller must delete, separately from the icon
        // itself.
        DeleteObject(info.hbmColor);
        DeleteObject(info.hbmMask);
        DestroyIcon(icon);
    }
    // LoadIconW returns a shared icon, which must not be destroyed, so the handle isn't kept.
    EXPECT_NE(LoadIconW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(IDR_MAINFRAME)), nullptr);
}

// The picture: a green ring of two arrows on a transparent background. The two arrows are the
// same shape turned by half a turn, so the image looks the same upside down.
TEST(Icon, PictureIsTwoGreenArrowsOnTransparency)
{
    const std::vector<GroupEntry> entries = ReadGroup();
    ASSERT_EQ(entries.size(), std::size(kImages));
    for (size_t i = 0; i < entries.size(); ++i)
    {
        const int size = kImages[i].size;
        SCOPED_TRACE("size " + std::to_string(size));
        const Image image =
            DecodeImage(ResourceBytes(RT_ICON, MAKEINTRESOURCEW(entries[i].id)), size);

        int opaque = 0;
        int transparent = 0;
        int maskMismatches = 0; // mask bit set exactly where alpha is 0
        int asymmetric = 0;     // alpha differs from the pixel half a turn away
        int notGreen = 0;       // opaque pixels whose green does not dominate
        for (int y = 0; y < size; ++y)
        {
            for (int x = 0; x < size; ++x)
            {
                const uint8_t alpha = image.Alpha(x, y);
                maskMismatches += image.transparentInMask[y * size + x] != (alpha == 0);
                // Half a turn takes (x, y) to (size - 1 - x, size - 1 - y): at size 24, (0, 5) to
                // (23, 18). The bytes are promoted to int, so the difference may be negative. Up
                // to 8 levels of difference are allowed.
                asymmetric += std::abs(alpha - image.Alpha(size - 1 - x, size - 1 - y)) > 8;
                transparent += alpha == 0;
                // Only fully opaque pixels are tested for colour; partly transparent ones are left
                // out of both counts.
                if (alpha == 255)
                {
                    ++opaque;
                    const auto* p =
                        reinterpret_cast<const uint8_t*>(&image.bgra[4 * (y * size + x)]);
                    // The order is blue, green, red: p[1] must exceed both its neighbours.
                    notGreen += !(p[1] > p[0] && p[1] > p[2]);
                }
            }
        }
        EXPECT_EQ(maskMismatches, 0);
        EXPECT_EQ(asymmetric, 0);
        EXPECT_EQ(notGreen, 0);
        // Lower bounds against a blank or a filled picture: at size 24, more than 72 opaque and
        // more than 192 transparent pixels out of 576.
        EXPECT_GT(opaque, size * size / 8);
        EXPECT_GT(transparent, size * size / 3);
        // Transparent in the corners and in the middle of the ring.
        EXPECT_EQ(image.Alpha(0, 0), 0);
        EXPECT_EQ(image.Alpha(size - 1, size - 1), 0);
        EXPECT_EQ(image.Alpha(size / 2, size / 2), 0);
    }
}

} // namespace
