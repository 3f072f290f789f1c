// Help files of the programs and the viewer that shows them.
//
// A help file is plain text:
//   ; a comment line
//   @title Title of the help window
//   @index
//   text shown above the list of all topics
//   @topic 1001 Title of the topic
//   text of the topic
// Text is paragraphs separated by blank lines; a line that begins with "- " is an item
// of a list; {1002} or {1002 words} is a link to another topic.
#pragma once

#include <string>
#include <vector>

#include <QString>

class QWidget;

namespace gui {

struct HelpTopic {
  int number = 0;
  std::string title;
  std::string body;
};

struct HelpFile {
  std::string title;
  std::string indexText;
  std::vector<HelpTopic> topics;

  const HelpTopic* Find(int number) const;
};

// Reads a help file; false when it cannot be read.
bool LoadHelpFile(const std::string& path, HelpFile& file);
HelpFile ParseHelpText(const std::string& text);

// The HTML the viewer shows for a topic and for the index.
QString TopicHtml(const HelpTopic& topic);
QString IndexHtml(const HelpFile& file);

// What the viewer shows: a topic's number, or one of these.
inline constexpr int kHelpIndex = -1;
inline constexpr int kHelpOnHelp = -2;

struct HelpState {
  bool open = false;
  std::string file;  // empty for help on using help
  int topic = 0;
  std::string title;
  bool backEnabled = false;   // there is a topic to go back to
  bool indexEnabled = false;  // a program's help file is loaded
};

// The viewer, one for the process, outside every program window so that it takes input
// while the programs' dialogs run. Failures show their own message box; false then.
bool ShowHelpTopic(const std::string& file, int topic);
bool ShowHelpIndex(const std::string& file);
// Help on using help; with the program's help file named, Index and Back lead to its topics.
void ShowHelpOnHelp(const std::string& file = std::string());
void QuitHelp();
HelpState CurrentHelp();
// The viewer's window while it is open, for screenshots.
QWidget* HelpWindow();

}  // namespace gui
