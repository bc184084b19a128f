#include "compare/report.hpp"

#include <gtest/gtest.h>

namespace quillery::compare {
namespace {

TEST(CompareReport, NoChanges) {
    EXPECT_EQ(report(compare({}, {}), "old.pdf", "new.pdf"),
              "Compare Report\n"
              "\n"
              "Old file: old.pdf\n"
              "New file: new.pdf\n"
              "\n"
              "0 changes: 0 replaced, 0 inserted, 0 deleted.\n"
              "\n"
              "The documents' text is identical.\n");
}

TEST(CompareReport, EveryKindOfChange) {
    std::vector<Word> old_words = {{"The", 0, {}},  {"quick", 0, {}}, {"brown", 0, {}},
                                   {"fox", 1, {}},  {"jumps", 1, {}}, {"over", 1, {}},
                                   {"lazy", 2, {}}, {"dogs", 2, {}}};
    std::vector<Word> new_words = {{"The", 0, {}},  {"slow", 0, {}},  {"brown", 0, {}},
                                   {"fox", 0, {}},  {"jumps", 3, {}}, {"lazy", 4, {}},
                                   {"dogs", 4, {}}, {"again", 4, {}}};
    const Comparison c = compare(old_words, new_words);
    EXPECT_EQ(report(c, "a b.pdf", "ü.pdf"), "Compare Report\n"
                                             "\n"
                                             "Old file: a b.pdf\n"
                                             "New file: ü.pdf\n"
                                             "\n"
                                             "3 changes: 1 replaced, 1 inserted, 1 deleted.\n"
                                             "\n"
                                             "1. Replaced (old page 1, new page 1)\n"
                                             "   Old: quick\n"
                                             "   New: slow\n"
                                             "\n"
                                             "2. Deleted (old page 2, new page 5)\n"
                                             "   Old: over\n"
                                             "\n"
                                             "3. Inserted (old page 3, new page 5)\n"
                                             "   New: again\n");
}

TEST(CompareReport, InsertionIntoAnEmptyDocumentPrintsOldPageOne) {
    std::vector<Word> new_words = {{"only", 6, {}}};
    EXPECT_EQ(report(compare({}, new_words), "", ""),
              "Compare Report\n"
              "\n"
              "Old file: \n"
              "New file: \n"
              "\n"
              "1 changes: 0 replaced, 1 inserted, 0 deleted.\n"
              "\n"
              "1. Inserted (old page 1, new page 7)\n"
              "   New: only\n");
}

} // namespace
} // namespace quillery::compare
