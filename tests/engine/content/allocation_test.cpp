// The content step allocates per file, never per piece: rewriting a file of many lines costs
// as many allocations as rewriting one of a few.
#include "tests/engine/engine_fixture.h"

#include <atomic>
#include <cstdlib>
#include <new>

// The replacements below pair malloc with free; the compiler cannot see that through calls it
// inlines into the test framework.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
#endif

namespace
{
std::atomic<long long> g_allocations{0};
}

void* operator new(std::size_t size)
{
    ++g_allocations;
    if (void* p = std::malloc(size ? size : 1))
    {
        return p;
    }
    throw std::bad_alloc();
}

void operator delete(void* p) noexcept
{
    std::free(p);
}

void operator delete(void* p, std::size_t) noexcept
{
    std::free(p);
}

void* operator new[](std::size_t size)
{
    return operator new(size);
}

void operator delete[](void* p) noexcept
{
    std::free(p);
}

void operator delete[](void* p, std::size_t) noexcept
{
    std::free(p);
}

namespace
{

using namespace engine_testing;

class Quiet : public RenameObserver
{
public:
    void ShowMessage(const CString&) override {}
};

class Allocations : public InTempFolder, public ::testing::WithParamInterface<LineEnds>
{
protected:
    // Allocations made by checking and rewriting a file of `lines` lines, every other one
    // holding the old text, and a long line cut into pieces; in single bytes or in UTF-16.
    long long CountFor(int lines, bool utf16 = false)
    {
        std::string text;
        for (int i = 0; i < lines; ++i)
        {
            text += i % 2 ? "a line with Old in it\r\n" : "a plain line\n";
        }
        text += std::string(5000, 'x') + "Old";
        std::string bytes = utf16 ? "\xFF\xFE" : "";
        for (const char ch : text)
        {
            bytes += ch;
            if (utf16)
            {
                bytes += '\0';
            }
        }
        Put("file.txt", bytes);
        RunSettings settings;
        settings.lineEnds = GetParam();
        Quiet observer;
        RenameEngine engine(settings, observer);
        const long long before = g_allocations;
        engine.ProcessContent(u"file.txt", u"Old", u"New");
        const long long count = g_allocations - before;
        EXPECT_EQ(engine.Stats().filesRewritten, 1);
        EXPECT_EQ(Get("file.txt").find(utf16 ? std::string("O\0l\0d", 5) : "Old"),
                  std::string::npos);
        return count;
    }
};

TEST_P(Allocations, DoNotGrowWithTheNumberOfPieces)
{
    CountFor(1); // what is set up once per process (the file layer's own) is not counted
    const long long few = CountFor(10);
    const long long many = CountFor(20000);
    EXPECT_EQ(many, few);
}

TEST_P(Allocations, DoNotGrowWithTheNumberOfPiecesInUtf16)
{
    CountFor(1, true);
    const long long few = CountFor(10, true);
    const long long many = CountFor(20000, true);
    EXPECT_EQ(many, few);
}

INSTANTIATE_TEST_SUITE_P(LineEnds, Allocations, ::testing::Values(LineEnds::Keep, LineEnds::Crlf));

} // namespace
