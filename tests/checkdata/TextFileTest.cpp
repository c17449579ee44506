#include "checkdata/TextFile.h"

#include "platform/Errors.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace Pellory;
using namespace PelloryTest;

namespace {

std::vector<std::string> Lines(const std::string& bytes, std::size_t bufferSize, std::size_t capacity = 100)
{
    TTempDir dir;
    WriteAll(dir.File("Quickdat.QIF"), bytes);
    TTextFile file(dir.File("Quickdat.QIF"), bufferSize);
    std::vector<std::string> lines;
    std::string head(capacity, '\0');
    while (!file.Eof() && lines.size() < 1000) {
        const std::size_t n = file.ReadLine(head.data(), capacity);
        lines.emplace_back(head.data(), n);
    }
    EXPECT_EQ(file.ReadLine(head.data(), capacity), 0u) << "nothing is read after the end";
    return lines;
}

using TLines = std::vector<std::string>;

} // namespace

TEST(TextFile, LineEndsAndTheEndOfTheText)
{
    struct Case { const char* name; std::string bytes; TLines lines; };
    const Case cases[] = {
        {"empty file", "", {}},
        {"CR LF", "ab\r\ncd\r\n", {"ab", "cd"}},
        {"CR alone", "ab\rcd\r", {"ab", "cd"}},
        {"lone LF is a character", "a\nb\r\n\ncd\r\n", {"a\nb", "\ncd"}},
        {"only the first LF belongs to the line end", "ab\r\n\ncd", {"ab", "\ncd"}},
        {"LF CR is a character and a line end", "ab\n\rcd", {"ab\n", "cd"}},
        {"no final line end", "ab\r\ncd", {"ab", "cd"}},
        {"no line end at all", "abcdef", {"abcdef"}},
        {"empty lines", "\r\n\r\rab\r\n", {"", "", "", "ab"}},
        {"Ctrl-Z begins a line", "ab\r\n\x1a" "cd\r\nef\r\n", {"ab"}},
        {"Ctrl-Z after a lone CR", "ab\r\x1a" "cd", {"ab"}},
        {"Ctrl-Z first", "\x1a" "ab\r\n", {}},
        {"Ctrl-Z inside a line is a character", "a\x1a" "b\r\ncd", {"a\x1a" "b", "cd"}},
        {"Ctrl-Z after a lone LF is inside the line", "ab\n\x1a" "cd", {"ab\n\x1a" "cd"}},
        {"bytes above 127 and NUL", std::string("\xe9\xff\0x\r\n", 6), {std::string("\xe9\xff\0x", 4)}},
    };
    // Every block size, so that each line end and Ctrl-Z also falls on a block boundary.
    for (const Case& c : cases)
        for (std::size_t block : {1u, 2u, 3u, 4u, 5u, 7u, 65536u})
            EXPECT_EQ(Lines(c.bytes, block), c.lines) << c.name << ", blocks of " << block;
}

TEST(TextFile, LongLinesKeepTheirHeadAndPassOverTheRest)
{
    const std::string longLine = "P" + std::string(3'000'000, 'x') + "y";
    for (std::size_t block : {3u, 4096u, 65536u}) {
        EXPECT_EQ(Lines(longLine + "\r\nN1\r\n", block, 4), (TLines{"Pxxx", "N1"})) << block;
        EXPECT_EQ(Lines("ab\r\n" + longLine, block, 4), (TLines{"ab", "Pxxx"})) << block;
    }
}

TEST(TextFile, ReadFailuresAreRaised)
{
    EXPECT_THROW(TTextFile("/nonexistent-dir/Quickdat.QIF"), Platform::EInOutError);
    // Reading the start of the process's own memory fails with an I/O error.
    TTextFile broken("/proc/self/mem");
    char head[8];
    EXPECT_THROW(broken.ReadLine(head, sizeof head), Platform::EInOutError);
}
