/*
 * Parses plain-text help files into numbered topics, turns their text into HTML and shows it in
 * one viewer window per process. The public functions load a file, hand it to the viewer and then
 * ask for a topic or the index. Both paths end in Viewer::Display, which keeps the history, the
 * caption and the window to return to. A file has to be set before one of its topics is shown,
 * since topics are looked up in the file the viewer holds. Closing the viewer destroys it, and the
 * next request makes a new one.
 */
#include "platform/gui/help.h"

#include <cstdlib>
#include <memory>
#include <sstream>

#include <QApplication>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPointer>
#include <QPushButton>
#include <QTextBrowser>
#include <QVBoxLayout>

#include "platform/dos/file.h"
#include "platform/gui/engine.h"
#include "platform/gui/message_box.h"

namespace gui {
namespace {

constexpr char kHelpCaption[] = "Help";

const char kHelpOnHelpText[] =
    "@title Using help\n"
    "@topic -2 Using help\n"
    "The help window shows one topic of a program's help file at a time.\n"
    "\n"
    "- Click an underlined word to go to the topic it names.\n"
    "- Index shows the list of all topics of the help file.\n"
    "- Back returns to the topic shown before.\n"
    "- Close ends the help window; the program goes on.\n"
    "\n"
    "Press F1 in a dialog or on a highlighted menu item to get help on it.\n";

bool StartsWith(const std::string& text, const char* prefix) {
  return text.rfind(prefix, 0) == 0;
}

void AppendLine(std::string& body, const std::string& line) {
  body += line;
  body += '\n';
}

// The text is decoded as UTF-8 and escaped, so that a "<" or "&" in a help file appears as itself
// and is not read as markup.
QString Escaped(const std::string& text) { return QString::fromUtf8(text.c_str()).toHtmlEscaped(); }

// {1002} or {1002 words}: a link; anything else stays text.
QString InlineHtml(const std::string& line) {
  QString html;
  std::size_t pos = 0;
  while (pos < line.size()) {
    std::size_t open = line.find('{', pos);
    // Without an opening brace, or without a closing one after it, the rest of the line is plain
    // text.
    std::size_t close = open == std::string::npos ? open : line.find('}', open);
    if (close == std::string::npos) {
      html += Escaped(line.substr(pos));
      break;
    }
    html += Escaped(line.substr(pos, open - pos));
    std::string link = line.substr(open + 1, close - open - 1);
    char* end = nullptr;
    long number = std::strtol(link.c_str(), &end, 10);
    if (end == link.c_str()) {
      html += Escaped(line.substr(open, close - open + 1));
    } else {
      // For "{1002 words}" the number parse stops at the space and "words" becomes the link text;
      // for "{1002}" it stops at the end and the number itself is shown. "{abc}" has no digits and
      // was kept above, braces included.
      std::string words = *end == ' ' ? std::string(end + 1) : link;
      // The words are filled in last, so a "%1" within them is not taken for a placeholder.
      html += QStringLiteral("<a href=\"topic:%1\">%2</a>").arg(number).arg(Escaped(words));
    }
    pos = close + 1;
  }
  return html;
}

// Works line by line with at most one block open, a paragraph or a list. Consecutive text lines
// are joined by a space into one paragraph, a blank line ends the open block, and a change from
// text to items or back closes one block before the other starts. A text line after an item
// therefore starts a new paragraph and does not continue the item.
QString BodyHtml(const std::string& body) {
  QString html;
  std::istringstream lines(body);
  std::string line;
  bool inParagraph = false, inList = false;
  auto closeBlocks = [&] {
    if (inParagraph) html += QStringLiteral("</p>");
    if (inList) html += QStringLiteral("</ul>");
    inParagraph = inList = false;
  };
  while (std::getline(lines, line)) {
    if (line.find_first_not_of(" \t") == std::string::npos) {
      closeBlocks();
    } else if (StartsWith(line, "- ")) {
      if (inParagraph) closeBlocks();
      if (!inList) html += QStringLiteral("<ul>");
      inList = true;
      html += QStringLiteral("<li>") + InlineHtml(line.substr(2)) + QStringLiteral("</li>");
    } else {
      if (inList) closeBlocks();
      html += inParagraph ? QStringLiteral(" ") : QStringLiteral("<p>");
      inParagraph = true;
      html += InlineHtml(line);
    }
  }
  closeBlocks();
  return html;
}

// Shows the topics of one program's help file, with help on using help beside them:
// Index and Back always lead back to the program's own topics.
class Viewer : public QWidget {
 public:
  Viewer() : helpOnHelp_(ParseHelpText(kHelpOnHelpText)) {
    setWindowTitle(QString::fromLatin1(kHelpCaption));
    setFont(DialogFont());
    resize(480, 360);
    text_ = new QTextBrowser(this);
    // The browser must not load "topic:1002" as a document; the click arrives as anchorClicked
    // instead, and the URL's path, "1002", is the number to show. A link to a number that is not
    // found leaves the display as it is.
    text_->setOpenLinks(false);
    auto* buttons = new QHBoxLayout;
    index_ = AddButton(buttons, "&Index", [this] { ShowIndex(); });
    back_ = AddButton(buttons, "&Back", [this] { Back(); });
    AddButton(buttons, "&Using help", [this] { Show(kHelpOnHelp, true); });
    AddButton(buttons, "&Close", [this] { Close(); });
    buttons->addStretch();
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(buttons);
    layout->addWidget(text_);
    connect(text_, &QTextBrowser::anchorClicked, this, [this](const QUrl& url) {
      if (url.scheme() == QLatin1String("topic")) Show(url.path().toInt(), true);
    });
    UpdateButtons();
  }

  void SetFile(const std::string& path, HelpFile file) {
    // The history holds bare topic numbers, which mean nothing in another file. Loading the same
    // path again keeps it.
    if (path != path_) history_.clear();
    path_ = path;
    file_ = std::move(file);
    UpdateButtons();
  }

  bool Show(int number, bool remember) {
    const HelpTopic* topic = number == kHelpOnHelp ? helpOnHelp_.Find(number) : file_.Find(number);
    if (!topic) return false;
    Display(number, topic->title, TopicHtml(*topic), remember);
    return true;
  }

  void ShowIndex() { Display(kHelpIndex, "Index", IndexHtml(file_), true); }

  bool HasFile(const std::string& path) const { return !path_.empty() && path == path_; }

  HelpState State() const {
    return {isVisible(), topic_ == kHelpOnHelp ? std::string() : path_, topic_, title_, back_->isEnabled(),
            index_->isEnabled()};
  }

 protected:
  // Escape closes the viewer as Close does, and so does Alt+F4 without a window manager.
  void keyPressEvent(QKeyEvent* event) override {
    bool altF4 = event->key() == Qt::Key_F4 && (event->modifiers() & ~Qt::KeypadModifier) == Qt::AltModifier;
    if ((event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) || altF4) return Close();
    QWidget::keyPressEvent(event);
  }
  void closeEvent(QCloseEvent* event) override {
    // The event is ignored so that Close alone decides how the window goes: hidden, focus
    // returned, then deleted.
    event->ignore();
    Close();
  }

 private:
  void Close() {
    hide();
    ReturnFocus();
    // Close runs inside a handler of this very window or its button, so deletion waits for the
    // event loop; the global pointer becomes null by itself then.
    deleteLater();
  }

  template <class Action>
  QPushButton* AddButton(QHBoxLayout* layout, const char* text, Action action) {
    auto* button = new QPushButton(QString::fromLatin1(text), this);
    connect(button, &QPushButton::clicked, this, action);
    layout->addWidget(button);
    return button;
  }

  void Display(int number, const std::string& title, const QString& html, bool remember) {
    // Only a move from a visible page to a different one is remembered. With 1001 shown, a click
    // to 1002 pushes 1001; Back pops it and displays it with remember false, so 1002 is not pushed
    // and Back does not swing between the two.
    if (remember && isVisible() && number != topic_) history_.push_back(topic_);
    topic_ = number;
    title_ = title;
    const HelpFile& shown = number == kHelpOnHelp ? helpOnHelp_ : file_;
    std::string caption = shown.title.empty() ? kHelpCaption : shown.title;
    setWindowTitle(QString::fromUtf8(caption.c_str()));
    text_->setHtml(html);
    UpdateButtons();
    // Read before the viewer is activated, because afterwards the active window would be the
    // viewer itself. A move within the viewer keeps the earlier window.
    QWidget* active = QApplication::activeWindow();
    if (active && active != this) returnTo_ = active;
    show();
    raise();
    activateWindow();
  }

  // The window that was active when help was asked for gets the focus back, as the old
  // platforms activate the window behind a help window that closes.
  void ReturnFocus() {
    if (returnTo_ && returnTo_->isVisible()) TakeFocus(returnTo_);
  }

  void Back() {
    if (history_.empty()) return;
    int number = history_.back();
    history_.pop_back();
    // The index is no topic, so Show would not find it; its page is built anew from the file.
    if (number == kHelpIndex) {
      Display(kHelpIndex, "Index", IndexHtml(file_), false);
    } else {
      Show(number, false);
    }
  }

  // Back is grayed with nothing to go back to, Index without a program's help file.
  void UpdateButtons() {
    back_->setEnabled(!history_.empty());
    index_->setEnabled(!path_.empty());
  }

  QTextBrowser* text_;
  QPushButton* index_;
  QPushButton* back_;
  std::string path_;
  HelpFile file_;
  const HelpFile helpOnHelp_;
  std::vector<int> history_;
  QPointer<QWidget> returnTo_;
  int topic_ = 0;
  std::string title_;
};

QPointer<Viewer> viewer;

Viewer& TheViewer() {
  if (!viewer) {
    viewer = new Viewer;
    // The viewer has no parent to delete it, so it goes when the application is about to quit,
    // while Qt can still destroy widgets. If it is already gone, the pointer is null and the
    // delete does nothing.
    QObject::connect(qApp, &QCoreApplication::aboutToQuit, [] { delete viewer; });
  }
  return *viewer;
}

void Complain(const std::string& text) {
  ShowMessageBox(nullptr, text, kHelpCaption, BoxIcon::Exclamation);
}

// Reads the file anew at each call, into a local first: after a failure the viewer still holds its
// former file and page.
bool OpenFile(const std::string& path) {
  HelpFile file;
  if (!LoadHelpFile(path, file)) {
    Complain("Cannot open the help file " + path + ".");
    return false;
  }
  TheViewer().SetFile(path, std::move(file));
  return true;
}

}  // namespace

// With duplicate numbers the first topic in the file wins. The pointer refers into topics and
// holds only while that vector is unchanged.
const HelpTopic* HelpFile::Find(int number) const {
  for (const HelpTopic& topic : topics) {
    if (topic.number == number) return &topic;
  }
  return nullptr;
}

// body points at the text that plain lines are added to: none before the first "@index" or
// "@topic", so such lines are dropped. Lines starting with ";" are skipped inside topics as well.
HelpFile ParseHelpText(const std::string& text) {
  HelpFile file;
  std::string* body = nullptr;
  std::istringstream lines(text);
  std::string line;
  while (std::getline(lines, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (StartsWith(line, ";")) continue;
    if (StartsWith(line, "@title ")) {
      file.title = line.substr(7);
    } else if (line == "@index") {
      body = &file.indexText;
    } else if (StartsWith(line, "@topic ")) {
      HelpTopic topic;
      char* end = nullptr;
      // In "@topic 1001 Title" the number starts after the 7 characters of the prefix, and the
      // title is what follows the single space after 1001.
      topic.number = static_cast<int>(std::strtol(line.c_str() + 7, &end, 10));
      topic.title = *end == ' ' ? std::string(end + 1) : std::string();
      file.topics.push_back(std::move(topic));
      // Taken again after each push_back, which may move the topics and leave an older pointer
      // dangling.
      body = &file.topics.back().body;
    } else if (body) {
      AppendLine(*body, line);
    }
  }
  return file;
}

bool LoadHelpFile(const std::string& path, HelpFile& file) {
  dos::File in;
  if (path.empty() || !in.Open(path, dos::OpenMode::ReadText)) return false;
  std::string text, line;
  dos::ReadResult result;
  while ((result = in.ReadLine(line)) == dos::ReadResult::Line) {
    text += line;
    text += '\n';
  }
  // The loop also ends at a read failure; file is assigned only after the whole text was read, so
  // a partial text never reaches the caller.
  if (result == dos::ReadResult::Failed) return false;
  file = ParseHelpText(text);
  return true;
}

QString TopicHtml(const HelpTopic& topic) {
  return QStringLiteral("<h3>%1</h3>").arg(Escaped(topic.title)) + BodyHtml(topic.body);
}

QString IndexHtml(const HelpFile& file) {
  QString html = QStringLiteral("<h3>Index</h3>") + BodyHtml(file.indexText) + QStringLiteral("<ul>");
  for (const HelpTopic& topic : file.topics) {
    html += QStringLiteral("<li><a href=\"topic:%1\">%2</a></li>").arg(topic.number).arg(Escaped(topic.title));
  }
  return html + QStringLiteral("</ul>");
}

bool ShowHelpTopic(const std::string& file, int topic) {
  if (!OpenFile(file)) return false;
  // By now the viewer already holds the new file; a missing topic leaves its page unchanged and is
  // reported in a box.
  if (TheViewer().Show(topic, true)) return true;
  Complain("The help file " + file + " has no topic " + std::to_string(topic) + ".");
  return false;
}

bool ShowHelpIndex(const std::string& file) {
  if (!OpenFile(file)) return false;
  TheViewer().ShowIndex();
  return true;
}

void ShowHelpOnHelp(const std::string& file) {
  if (!file.empty() && !TheViewer().HasFile(file)) {
    HelpFile help;
    // A failure to load stays silent here, since the built-in text can be shown without the
    // program's file.
    if (LoadHelpFile(file, help)) TheViewer().SetFile(file, std::move(help));
  }
  TheViewer().Show(kHelpOnHelp, true);
}

void QuitHelp() {
  if (viewer) viewer->hide();
  delete viewer;
}

HelpState CurrentHelp() { return viewer ? viewer->State() : HelpState{}; }

// A closed viewer may exist hidden until the loop deletes it, so visibility is checked too.
QWidget* HelpWindow() { return viewer && viewer->isVisible() ? viewer.data() : nullptr; }

}  // namespace gui
