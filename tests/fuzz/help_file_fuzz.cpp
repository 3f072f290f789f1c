// Help files are read as they stand beside the program: any bytes must parse and turn
// into escaped HTML without a fault.
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/gui/help.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string text(reinterpret_cast<const char*>(data), size);
  gui::HelpFile file = gui::ParseHelpText(text);
  for (const gui::HelpTopic& topic : file.topics) {
    QString html = gui::TopicHtml(topic);
    if (html.contains(QStringLiteral("<script"))) __builtin_trap();
  }
  gui::IndexHtml(file);
  return 0;
}
