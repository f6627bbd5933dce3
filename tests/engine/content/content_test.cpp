// The check for the old text in a file of the working folder: in every encoding, and the files
// it cannot open or read.
#include "engine/content/content.h"

#include "tests/engine/engine_fixture.h"

namespace
{

using namespace engine_testing;
using namespace std::string_literals;

const char* ModeName(LineEnds mode)
{
    return mode == LineEnds::Keep ? "keep" : "crlf";
}

class Content : public InTempFolder
{
};

TEST_F(Content, ContainsTextTable)
{
    struct Case
    {
        std::string bytes;
        const char16_t* oldText;
        int expected;
    };
    const Case cases[] = {
        {"first\nsecond OLD line\n", u"old", 1},
        {"first\nlast without line end: Old", u"Old", 1},
        {"nothing here\n", u"Old", 0},
        {"", u"Old", 0},
        {std::string(510, 'x') + "Old\n", u"Old", 0}, // spans two pieces
        {"A\0l\0p\0h\0a\0"s, u"Alpha", 0},            // UTF-16 without a signature
        {"\xFF\xFE"
         "A\0L\0p\0h\0a\0"s,
         u"alpha", 1}, // UTF-16 LE, in its code units
        {"\xFE\xFF"
         "\0A\0l\0p\0h\0a"s,
         u"Alpha", 1},
        {"\xFF\xFE"
         "A\0l\0"s,
         u"\u6C00", 0},                          // the bytes l\0 do not make a unit of it
        {"caf\xE9\n", u"\u00E9", 1},             // the ANSI code page
        {"caf\xC3\xA9\n", u"\u00E9", 1},         // valid UTF-8
        {"caf\xE9 caf\xC3\xA9\n", u"\u00E9", 1}, // not valid UTF-8: the byte E9
        {"caf\xC3\xA9\n", u"\u00C3", 0},         // UTF-8: not the byte C3
        {"\xCE\xA9mega\n", u"\u03A9", 1},
        {"\xEF\xBB\xBF\xD0\x9F\xD1\x80\xD0\xBE\xD0\xB5\xD0\xBA\xD1\x82.h\n",
         u"\u041F\u0440\u043E\u0435\u043A\u0442", 1},
        {"\xA9\xCE mega\n", u"\u03A9", 0}, // no code page here holds it
        {"a\0b\x1a"s + "Old", u"old", 1},
    };
    for (const Case& c : cases)
    {
        for (LineEnds mode : {LineEnds::Keep, LineEnds::Crlf})
        {
            SCOPED_TRACE(ModeName(mode) + (" " + c.bytes));
            Put("check.txt", c.bytes);
            RecordingObserver observer;
            EXPECT_EQ(ContainsText(u"check.txt", c.oldText, mode, observer), c.expected);
            EXPECT_TRUE(observer.messages.empty());
        }
    }
}

TEST_F(Content, ContainsTextReportsEntriesThatCannotBeOpened)
{
    MakeFolder("folder.txt");
    RecordingObserver observer;
    EXPECT_EQ(ContainsText(u"missing.txt", u"x", LineEnds::Keep, observer), 0);
    EXPECT_EQ(ContainsText(u"folder.txt", u"x", LineEnds::Keep, observer), 0);
    EXPECT_EQ(observer.messages, (std::vector<std::string>{"Can't open for reading\nmissing.txt",
                                                           "Can't open for reading\nfolder.txt"}));
}

#if defined(__linux__)
// Reading this process's memory file from offset 0 fails: a real read error on a regular file.
TEST_F(Content, ReadErrorsAreReported)
{
    ASSERT_TRUE(os::SetWorkingFolder(u"/proc/self"));
    RecordingObserver observer;
    EXPECT_EQ(ContainsText(u"mem", u"x", LineEnds::Keep, observer), 0);
    EXPECT_EQ(observer.messages, std::vector<std::string>{"Can't read\nmem"});

    RunSettings settings;
    settings.dryRun = true;
    RecordingObserver engineObserver;
    RenameEngine engine(settings, engineObserver);
    engine.RewriteFile(u"mem", u"x", u"y");
    EXPECT_EQ(engineObserver.messages, std::vector<std::string>{"Can't read\nmem"});
    EXPECT_EQ(engine.Stats().failures, 1);
}
#endif

} // namespace
