// The journal's hash: the published test vectors and lengths around the block and its padding,
// fed whole and in uneven pieces, through the processor's SHA instructions (where this machine
// has them) and through the portable code alike.
#include "engine/base/sha256.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace
{

constexpr Sha256::Code kCodes[] = {Sha256::Code::Fastest, Sha256::Code::Portable};

const char* Name(Sha256::Code code)
{
    return code == Sha256::Code::Portable ? "portable" : "fastest";
}

std::string Whole(std::string_view bytes, Sha256::Code code)
{
    Sha256 hash(code);
    hash.Add(bytes);
    return Sha256::Hex(hash.Finish());
}

// The bytes in pieces of the given sizes in turn (an empty piece included), so that pieces end
// inside the buffered block, on its end and past whole blocks.
std::string InPieces(std::string_view bytes, Sha256::Code code, const std::vector<size_t>& sizes)
{
    Sha256 hash(code);
    for (size_t at = 0, i = 0; at < bytes.size(); ++i)
    {
        const size_t size = std::min(sizes[i % sizes.size()], bytes.size() - at);
        hash.Add(bytes.substr(at, size));
        at += size;
    }
    return Sha256::Hex(hash.Finish());
}

// Bytes that repeat neither within a block nor from one block to the next.
std::string Pattern(size_t size)
{
    std::string bytes(size, '\0');
    for (size_t i = 0; i < size; ++i)
    {
        bytes[i] = static_cast<char>(i % 251);
    }
    return bytes;
}

struct Vector
{
    std::string input;
    const char* digest;
};

void ExpectDigests(const std::vector<Vector>& vectors)
{
    const std::vector<size_t> pieces[] = {{1, 7, 63, 65}, {0, 3, 64, 129, 1000, 4097}};
    for (const Sha256::Code code : kCodes)
    {
        for (const Vector& vector : vectors)
        {
            SCOPED_TRACE(testing::Message()
                         << Name(code) << ", " << vector.input.size() << " bytes");
            EXPECT_EQ(Whole(vector.input, code), vector.digest);
            for (const auto& sizes : pieces)
            {
                EXPECT_EQ(InPieces(vector.input, code, sizes), vector.digest);
            }
        }
    }
}

TEST(Sha256, KnownVectors)
{
    ExpectDigests({
        {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
         "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
        {"abcdefghbcdefghicdefghijdefghijkefghijklfghijklmghijklmnhijklmnoijklmnopjklmnopqklmnopqrl"
         "mnopqrsmnopqrstnopqrstu",
         "cf5b16a778af8380036ce59e7b0492370b249b11e8f07a51afac45037afee9d1"},
        {std::string(1000000, 'a'),
         "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
        // Lengths around the padding's edges: 55, 56 and 64 bytes.
        {std::string(55, 'a'), "9f4390f8d30c2dd92ec9f095b65e2b9ae9b0a925a5258e241c9f1e910f734318"},
        {std::string(56, 'a'), "b35439a4ac6f0948b6d6f9e3c6af0f5f590ce20f1bde7090ef7970686ec6738a"},
        {std::string(64, 'a'), "ffe054fe7ae0cb6dc65c3af9b61d5209f439851db43d0ba5997337df154668eb"},
    });
}

// 55 bytes is the longest message whose padding fits its block, 56 the shortest that needs a
// second; 63, 64 and 65 sit around a block's end, 119 and 120 do the same for two blocks.
TEST(Sha256, LengthsAroundTheBlockAndItsPadding)
{
    ExpectDigests({
        {Pattern(0), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        {Pattern(55), "463eb28e72f82e0a96c0a4cc53690c571281131f672aa229e0d45ae59b598b59"},
        {Pattern(56), "da2ae4d6b36748f2a318f23e7ab1dfdf45acdc9d049bd80e59de82a60895f562"},
        {Pattern(63), "29af2686fd53374a36b0846694cc342177e428d1647515f078784d69cdb9e488"},
        {Pattern(64), "fdeab9acf3710362bd2658cdc9a29e8f9c757fcf9811603a8c447cd1d9151108"},
        {Pattern(65), "4bfd2c8b6f1eec7a2afeb48b934ee4b2694182027e6d0fc075074f2fabb31781"},
        {Pattern(119), "da18797ed7c3a777f0847f429724a2d8cd5138e6ed2895c3fa1a6d39d18f7ec6"},
        {Pattern(120), "f52b23db1fbb6ded89ef42a23ce0c8922c45f25c50b568a93bf1c075420bbb7c"},
        {Pattern(1 << 20), "631b84027d6b9e52b539c4e8373622d23032dfadc64d60af87339c9037e4f769"},
    });
}

// Every length up to a few blocks, from every start within 16 bytes (the processor's code loads
// the blocks where they lie, aligned or not): the two codes give the same digests.
TEST(Sha256, ProcessorInstructionsAgreeWithThePortableCode)
{
    if (!Sha256::ProcessorInstructions())
    {
        GTEST_SKIP() << "this processor has no SHA instructions: only the portable code runs";
    }
    const std::string bytes = Pattern(400);
    for (size_t start = 0; start < 16; ++start)
    {
        for (size_t size = 0; start + size <= bytes.size(); size += 1 + start)
        {
            const std::string_view input = std::string_view(bytes).substr(start, size);
            EXPECT_EQ(Whole(input, Sha256::Code::Fastest), Whole(input, Sha256::Code::Portable))
                << "from " << start << ", " << size << " bytes";
        }
    }
}

} // namespace
