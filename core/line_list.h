// A doubly linked list of text lines with a current position, optionally kept sorted
// (ascending unsigned byte order of the whole line) and free of duplicates.
#pragma once

#include <cstdint>
#include <deque>
#include <list>
#include <string>

class TLineList {
 public:
  TLineList(bool sorted, bool unique) : sorted_(sorted), unique_(unique) {}
  virtual ~TLineList() = default;
  TLineList(const TLineList&) = delete;
  TLineList& operator=(const TLineList&) = delete;

  // Every position is a signed 16-bit index; -1 stands for "refused" or "none".
  virtual int Add(const char* line);
  virtual void Assign(const TLineList& other);
  virtual int Count() const { return count_; }
  virtual const char* At(int position);
  virtual const char* Current() const;
  virtual const char* First();
  virtual const char* Last();
  virtual const char* Next();
  virtual const char* Prev();
  virtual int InsertAt(int position, const char* line);
  virtual int InsertSorted(const char* line);
  virtual int Find(const char* line);
  virtual void Clear();
  virtual int RemoveAt(int position);
  virtual int Remove(const char* line);
  virtual int RemoveCurrent();
  virtual int ReplaceCurrent(const char* line);
  virtual int ReplaceAt(int position, const char* line);
  virtual int Replace(const char* oldLine, const char* newLine);

  bool Sorted() const { return sorted_; }
  bool Unique() const { return unique_; }
  int CurrentIndex() const { return currentIndex_; }

  // The byte order of the file: lines compared as unsigned characters.
  static int CompareLines(const char* a, const char* b);

  // The most lines a list holds: its positions are signed 16-bit numbers.
  static constexpr int kMaxLines = INT16_MAX;

 protected:
  // Replaces the contents by lines already in the list's order and free of duplicates
  // (at most kMaxLines); the last one becomes current.
  void TakeOrderedLines(std::deque<std::string>&& lines);

 private:
  using Node = std::list<std::string>::iterator;

  bool FitsBetween(const char* line, const std::string* before, const std::string* after,
                   bool atEdge) const;
  int InsertBefore(Node node, int position, const char* line);
  bool HoldsElsewhere(const char* line, Node except);

  std::list<std::string> lines_;
  int16_t count_ = 0;
  Node current_ = lines_.end();
  int16_t currentIndex_ = -1;
  const bool sorted_;
  const bool unique_;
};
