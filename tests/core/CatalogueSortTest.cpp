#include "catalogue/CatalogueSort.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

namespace zuzozav::test {
namespace {

LineList makeLines(TextArena& arena, const std::vector<std::string>& texts) {
    LineList list;
    for (const std::string& text : texts) {
        list.append(arena, text);
    }
    return list;
}

std::vector<std::string> texts(const LineList& list) {
    std::vector<std::string> out;
    for (std::size_t i = 0; i < list.size(); ++i) {
        out.emplace_back(list[i]);
    }
    return out;
}

TEST(CatalogueSortTest, IsAfterComparesCaseFoldedBytes) {
    const struct {
        const char* a;
        const char* b;
        bool after;
    } cases[] = {
        {"abd", "ABC", true}, {"ABC", "abd", false}, {"ABC", "abc", false},   {"abc", "ABC", false},
        {"AAB", "A_B", true}, {"A_B", "AAB", false}, {"AB1", "AB", true},     {"AB", "AB1", false},
        {"", "", false},      {"a", "", true},       {"\xc3\xa9", "z", true}, {"A B", "A1", false},
        {"[", "a", false},    {"`", "Z", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(IsAfter(c.a, c.b), c.after) << "'" << c.a << "' after '" << c.b << "'";
    }
}

TEST(CatalogueSortTest, QuickSortLinesOrdersLikeIsAfter) {
    std::mt19937 random(7);
    for (int size : {0, 1, 2, 13, 14, 100, 5000}) {
        std::vector<std::string> input;
        for (int i = 0; i < size; ++i) {
            std::string text;
            for (std::size_t n = random() % 6; n > 0; --n) {
                text += "aAbB_1 \xc3"[random() % 9];
            }
            input.push_back(text);
        }
        TextArena arena;
        LineList list = makeLines(arena, input);
        QuickSortLines(list, 0, static_cast<std::ptrdiff_t>(list.size()) - 1);
        std::vector<std::string> sorted = texts(list);
        EXPECT_TRUE(std::is_sorted(
            sorted.begin(), sorted.end(),
            [](const std::string& a, const std::string& b) { return IsAfter(b, a); }))
            << "size " << size;
        std::vector<std::string> expected = input;
        std::sort(expected.begin(), expected.end());
        std::sort(sorted.begin(), sorted.end());
        EXPECT_EQ(sorted, expected) << "no line lost or duplicated, size " << size;
    }
}

TEST(CatalogueSortTest, ThirteenEqualElementsKeepTheirOrderFourteenLoseNone) {
    std::vector<std::string> thirteen;
    for (int i = 0; i < 13; ++i) {
        thirteen.push_back(i % 2 ? "same" : "SAME");
    }
    TextArena arena;
    LineList small = makeLines(arena, thirteen);
    QuickSortLines(small, 0, 12);
    EXPECT_EQ(texts(small), thirteen);

    std::vector<std::string> fourteen(14, "x");
    LineList large = makeLines(arena, fourteen);
    QuickSortLines(large, 0, 13);
    EXPECT_EQ(texts(large), fourteen);
}

TEST(CatalogueSortTest, SortFolderRecordsSortsRecordsThenTheirLines) {
    TextArena arena;
    FolderRecordList records;
    for (const char* path : {"/B", "/A/SUB", "/A", "/"}) {
        auto record = std::make_unique<CFolderRecord>();
        record->m_strPath = path;
        record->m_arrFileLines = makeLines(arena, {"Z", "a", "M"});
        record->m_arrFolderLines = makeLines(arena, {"Y", "b"});
        records.push_back(std::move(record));
    }
    records.push_back(std::make_unique<CFolderRecord>()); // no lines at all
    records.back()->m_strPath = "/C";
    SortFolderRecords(records);
    std::vector<std::string> paths;
    for (const auto& record : records) {
        paths.push_back(record->m_strPath);
    }
    EXPECT_EQ(paths, (std::vector<std::string>{"/", "/A", "/A/SUB", "/B", "/C"}));
    EXPECT_EQ(texts(records[0]->m_arrFileLines), (std::vector<std::string>{"a", "M", "Z"}));
    EXPECT_EQ(texts(records[0]->m_arrFolderLines), (std::vector<std::string>{"b", "Y"}));
    EXPECT_TRUE(records[4]->m_arrFileLines.empty());
}

} // namespace
} // namespace zuzozav::test
