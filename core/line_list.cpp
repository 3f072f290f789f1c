/*
 * Keeps text lines in a linked list together with a current node and its index, which move as a
 * pair. Lookups that succeed and insertions make the line they reach current; removing or
 * replacing by position or by text first moves there and then works on the current line. Every
 * single insertion ends in one helper that enforces the size limit. A refused insertion or
 * replacement returns -1 and leaves the lines unchanged.
 */
#include "core/line_list.h"

#include <cstdlib>
#include <cstring>
#include <iterator>

int TLineList::CompareLines(const char* a, const char* b) {
  int c = std::strcmp(a, b);  // strcmp compares as unsigned char
  return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

int TLineList::Add(const char* line) {
  if (sorted_) return InsertSorted(line);
  return InsertAt(count_, line);
}

// Lines go through Add, so this list's own order and uniqueness apply, and a line it refuses is
// dropped. Clearing first would empty the source if a list were assigned to itself.
void TLineList::Assign(const TLineList& other) {
  if (&other == this) return;
  Clear();
  for (const std::string& line : other.lines_) Add(line.c_str());
}

const char* TLineList::At(int position) {
  if (position < 0 || position >= count_) return nullptr;
  // Walk from the nearer end, or from the current node when that is nearer still.
  int fromHead = position;
  int fromTail = count_ - 1 - position;
  Node node;
  int index;
  if (fromHead <= fromTail) {
    node = lines_.begin();
    index = 0;
  } else {
    node = std::prev(lines_.end());
    index = count_ - 1;
  }
  int best = fromHead <= fromTail ? fromHead : fromTail;
  if (currentIndex_ >= 0 && std::abs(position - currentIndex_) < best) {
    node = current_;
    index = currentIndex_;
  }
  std::advance(node, position - index);
  current_ = node;
  currentIndex_ = static_cast<int16_t>(position);
  return current_->c_str();
}

const char* TLineList::Current() const {
  if (currentIndex_ < 0) return nullptr;
  return current_->c_str();
}

const char* TLineList::First() { return At(0); }

const char* TLineList::Last() { return At(count_ - 1); }

const char* TLineList::Next() {
  // At the last line the current position stays put, so further calls keep returning null.
  if (currentIndex_ < 0 || currentIndex_ + 1 >= count_) return nullptr;
  ++current_;
  ++currentIndex_;
  return current_->c_str();
}

const char* TLineList::Prev() {
  if (currentIndex_ <= 0) return nullptr;
  --current_;
  --currentIndex_;
  return current_->c_str();
}

// In a sorted list a line must keep the order between its neighbours: strictly at the
// two ends of the list, and strictly in between too when the list is unique.
bool TLineList::FitsBetween(const char* line, const std::string* before, const std::string* after,
                            bool atEdge) const {
  // In a non-unique sorted list "A", "B", a second "A" is accepted at position 1, but a second "B"
  // at position 2 is refused.
  bool strict = unique_ || atEdge;
  if (before) {
    int c = CompareLines(before->c_str(), line);
    if (strict ? c >= 0 : c > 0) return false;
  }
  if (after) {
    int c = CompareLines(line, after->c_str());
    if (strict ? c >= 0 : c > 0) return false;
  }
  return true;
}

bool TLineList::HoldsElsewhere(const char* line, Node except) {
  for (Node it = lines_.begin(); it != lines_.end(); ++it) {
    if (it != except && *it == line) return true;
  }
  return false;
}

int TLineList::InsertBefore(Node node, int position, const char* line) {
  // The limit keeps the count and every index within int16_t. The caller must pass the index that
  // belongs to the node.
  if (count_ >= kMaxLines) return -1;
  current_ = lines_.insert(node, line);
  ++count_;
  currentIndex_ = static_cast<int16_t>(position);
  return position;
}

int TLineList::InsertAt(int position, const char* line) {
  if (position < 0 || position > count_) return -1;
  // A sorted unique list needs no full scan, since the strict comparison with the neighbours
  // already rules out duplicates.
  if (unique_ && !sorted_ && HoldsElsewhere(line, lines_.end())) return -1;
  Node node = position == count_ ? lines_.end() : std::next(lines_.begin(), position);
  if (sorted_) {
    const std::string* before = node == lines_.begin() ? nullptr : &*std::prev(node);
    const std::string* after = node == lines_.end() ? nullptr : &*node;
    bool atEdge = before == nullptr || after == nullptr;
    if (!FitsBetween(line, before, after, atEdge)) return -1;
  }
  return InsertBefore(node, position, line);
}

int TLineList::InsertSorted(const char* line) {
  if (count_ == 0) return InsertBefore(lines_.end(), 0, line);
  if (!sorted_) {
    // An unsorted list takes the line in front of the current one.
    if (unique_ && HoldsElsewhere(line, lines_.end())) return -1;
    // The inserted line becomes current, so repeated calls stack lines in reverse order.
    return InsertBefore(current_, currentIndex_, line);
  }
  // Files are written in order, so most lines read belong after the last one; the walk
  // from the first line would find the same place.
  if (CompareLines(lines_.back().c_str(), line) < 0) return InsertBefore(lines_.end(), count_, line);
  int position = 0;
  Node node = lines_.begin();
  for (; node != lines_.end(); ++node, ++position) {
    int c = CompareLines(node->c_str(), line);
    // An equal line goes in front of the first of its equals: "C" added to "A", "C", "C" lands at
    // position 1.
    if (c >= 0) {
      if (c == 0 && unique_) return -1;
      break;
    }
  }
  return InsertBefore(node, position, line);
}

// Neither order, duplicates nor the limit are checked here; later sorted insertions rely on the
// caller having kept them.
void TLineList::TakeOrderedLines(std::deque<std::string>&& lines) {
  Clear();
  for (std::string& line : lines) lines_.push_back(std::move(line));
  count_ = static_cast<int16_t>(lines_.size());
  if (count_ == 0) return;
  current_ = std::prev(lines_.end());
  currentIndex_ = static_cast<int16_t>(count_ - 1);
}

int TLineList::Find(const char* line) {
  int position = 0;
  for (Node node = lines_.begin(); node != lines_.end(); ++node, ++position) {
    if (*node == line) {
      current_ = node;
      currentIndex_ = static_cast<int16_t>(position);
      return position;
    }
  }
  return -1;
}

void TLineList::Clear() {
  lines_.clear();
  count_ = 0;
  current_ = lines_.end();
  currentIndex_ = -1;
}

int TLineList::RemoveAt(int position) {
  if (!At(position)) return -1;
  return RemoveCurrent();
}

int TLineList::Remove(const char* line) {
  if (Find(line) < 0) return -1;
  return RemoveCurrent();
}

// Returns the index of the line that is current afterwards, so -1 also follows the successful
// removal of the only line.
int TLineList::RemoveCurrent() {
  if (currentIndex_ < 0) return -1;
  current_ = lines_.erase(current_);
  --count_;
  if (count_ == 0) {
    current_ = lines_.end();
    currentIndex_ = -1;
    return -1;
  }
  if (current_ == lines_.end()) {
    // The last line went: its predecessor is current now.
    --current_;
    --currentIndex_;
  }
  return currentIndex_;
}

int TLineList::ReplaceCurrent(const char* line) {
  if (currentIndex_ < 0) return -1;
  // The current line is left out of the search, so it may be replaced by the same text.
  if (unique_ && !sorted_ && HoldsElsewhere(line, current_)) return -1;
  // The new text must fit where the old one stands, as the line is not moved: in "A", "C", "E",
  // "C" can become "D" but not "F".
  if (sorted_) {
    const std::string* before = current_ == lines_.begin() ? nullptr : &*std::prev(current_);
    Node next = std::next(current_);
    const std::string* after = next == lines_.end() ? nullptr : &*next;
    bool atEdge = before == nullptr || after == nullptr;
    if (!FitsBetween(line, before, after, atEdge)) return -1;
  }
  *current_ = line;
  return currentIndex_;
}

// The position becomes current even when the replacement is then refused.
int TLineList::ReplaceAt(int position, const char* line) {
  if (!At(position)) return -1;
  return ReplaceCurrent(line);
}

int TLineList::Replace(const char* oldLine, const char* newLine) {
  if (Find(oldLine) < 0) return -1;
  return ReplaceCurrent(newLine);
}
