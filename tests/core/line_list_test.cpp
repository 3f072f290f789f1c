#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/line_list.h"

namespace {

std::vector<std::string> Lines(TLineList& list) {
  std::vector<std::string> lines;
  for (const char* l = list.First(); l; l = list.Next()) lines.push_back(l);
  return lines;
}

TLineList& Fill(TLineList& list, std::initializer_list<const char*> lines) {
  for (const char* l : lines) list.Add(l);
  return list;
}

TEST(LineList, SortedUniqueInsertAtKeepsOrderStrictly) {
  struct Case {
    int position;
    const char* line;
    int result;
  } cases[] = {
      {0, "A", 0},   {0, "B", -1},  {0, "C", -1},  // position 0: strictly before "B"
      {3, "E", 3},   {3, "D", -1},                 // position count: strictly after "D"
      {1, "BB", 1},  {1, "B", -1},  {1, "C", -1},  // unique: strictly between
      {-1, "A", -1}, {4, "Z", -1},                 // outside the list
  };
  for (const Case& c : cases) {
    TLineList list(true, true);
    Fill(list, {"B", "C", "D"});
    EXPECT_EQ(list.InsertAt(c.position, c.line), c.result) << c.position << " " << c.line;
    if (c.result >= 0) {
      EXPECT_STREQ(list.Current(), c.line);
      EXPECT_EQ(list.CurrentIndex(), c.result);
    }
  }
}

TEST(LineList, SortedNonUniqueAllowsEqualNeighboursOnlyInside) {
  TLineList list(true, false);
  Fill(list, {"B", "C", "D"});
  EXPECT_EQ(list.InsertAt(1, "B"), 1);   // not outside its neighbours
  EXPECT_EQ(list.InsertAt(0, "B"), -1);  // the ends stay strict
  EXPECT_EQ(list.InsertSorted("C"), 2);  // goes in front of the equal line
  EXPECT_EQ(Lines(list), (std::vector<std::string>{"B", "B", "C", "C", "D"}));
}

TEST(LineList, UnsortedUniqueRefusesDuplicatesAndInsertsBeforeCurrent) {
  TLineList list(false, true);
  Fill(list, {"Z", "A"});
  EXPECT_EQ(list.Add("Z"), -1);
  list.First();
  EXPECT_EQ(list.InsertSorted("M"), 0);
  EXPECT_EQ(Lines(list), (std::vector<std::string>{"M", "Z", "A"}));
  list.At(1);
  EXPECT_EQ(list.ReplaceCurrent("A"), -1);  // held at another position
  EXPECT_EQ(list.ReplaceCurrent("Z"), 1);   // its own text is fine
}

TEST(LineList, RemoveCurrentLeavesTheNextLineCurrent) {
  TLineList list(true, true);
  Fill(list, {"A", "B", "C"});
  list.At(1);
  EXPECT_EQ(list.RemoveCurrent(), 1);
  EXPECT_STREQ(list.Current(), "C");
  EXPECT_EQ(list.RemoveCurrent(), 0);  // the last line went: its predecessor is current
  EXPECT_STREQ(list.Current(), "A");
  EXPECT_EQ(list.RemoveCurrent(), -1);  // the only line went
  EXPECT_EQ(list.Current(), nullptr);
  EXPECT_EQ(list.CurrentIndex(), -1);
  EXPECT_EQ(list.RemoveCurrent(), -1);
  EXPECT_EQ(list.Count(), 0);
}

TEST(LineList, NavigationAndLookups) {
  TLineList list(true, true);
  Fill(list, {"E", "A", "C", "B", "D"});
  EXPECT_EQ(Lines(list), (std::vector<std::string>{"A", "B", "C", "D", "E"}));
  // At from every starting point reaches the same line and makes it current.
  for (int from = 0; from < 5; ++from) {
    for (int to = 0; to < 5; ++to) {
      list.At(from);
      ASSERT_EQ(std::string(list.At(to)), std::string(1, static_cast<char>('A' + to)));
      EXPECT_EQ(list.CurrentIndex(), to);
    }
  }
  EXPECT_EQ(list.At(5), nullptr);
  EXPECT_EQ(list.At(-1), nullptr);
  EXPECT_STREQ(list.Last(), "E");
  EXPECT_EQ(list.Next(), nullptr);
  EXPECT_STREQ(list.Current(), "E");  // nothing moved
  EXPECT_STREQ(list.First(), "A");
  EXPECT_EQ(list.Prev(), nullptr);
  EXPECT_EQ(list.Find("D"), 3);
  EXPECT_EQ(list.Find("X"), -1);
  EXPECT_EQ(list.Remove("B"), 1);
  EXPECT_EQ(list.RemoveAt(9), -1);
  EXPECT_EQ(list.Replace("C", "CC"), 1);   // fits between A and D
  EXPECT_EQ(list.ReplaceAt(0, "Z"), -1);   // would break the order
  EXPECT_EQ(Lines(list), (std::vector<std::string>{"A", "CC", "D", "E"}));
  TLineList copy(true, true);
  list.At(2);
  copy.Assign(list);
  EXPECT_EQ(list.CurrentIndex(), 2);  // the other list's position does not move
  EXPECT_EQ(Lines(copy), Lines(list));
}

TEST(LineList, OrderIsUnsignedBytes) {
  TLineList list(true, true);
  Fill(list, {"\xE9t\xE9", "zeta", "AD_PASSWORD_STRING.X", "AD_PASSWORD.1"});
  EXPECT_EQ(Lines(list), (std::vector<std::string>{"AD_PASSWORD.1", "AD_PASSWORD_STRING.X",
                                                   "zeta", "\xE9t\xE9"}));
}

}  // namespace
