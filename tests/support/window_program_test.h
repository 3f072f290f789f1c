// What the tests of the window programs share: the window engine started once for the test
// executable, a program directory of the test's own with the program's data files copied
// into it, and waits on the program's windows.
#pragma once

#include <filesystem>
#include <map>
#include <initializer_list>
#include <string>

#include <gtest/gtest.h>

#include <QAccessible>
#include <QApplication>
#include <QLineEdit>

#include "platform/gui/driver.h"
#include "platform/gui/engine.h"
#include "tests/support/temp_dir.h"

namespace test {

// The engine keeps the arguments it was started with for the whole run.
inline void StartWindowEngine(const char* testName) {
  static std::string name = testName;
  static int argc = 1;
  static char* argv[] = {name.data(), nullptr};
  gui::Start(argc, argv);
}

class ProgramDirectoryTest : public ::testing::Test {
 protected:
  // Makes the program directory and copies these files of the source tree's data/FOLDER
  // into it, so that password.dat and the rest beside the program are the test's own.
  void MakeProgramDirectory(const std::string& dataFolder, std::initializer_list<const char*> files) {
    programDir_ = temp_.Path("program");
    std::filesystem::create_directory(programDir_);
    for (const char* name : files) {
      std::filesystem::copy_file(std::string(VIGILOR_SOURCE_DIR) + "/data/" + dataFolder + "/" + name,
                                 programDir_ + "/" + name);
    }
  }
  void WriteProgramFile(const std::string& name, const std::string& bytes) {
    temp_.Write(std::string("program/") + name, bytes);
  }
  void RemoveProgramFile(const std::string& name) { std::filesystem::remove(programDir_ + "/" + name); }
  std::string ProgramFile(const std::string& name) const { return programDir_ + "/" + name; }

  TempDir temp_;
  std::string programDir_;
};

// Waits for the main window to be up and painted.
inline bool WaitForMainWindow(gui::Driver& driver) {
  return driver.WaitFor([] { return gui::automation::Main().visible; });
}

// The name a screen reader hears for each edit of the top modal dialog, by control id.
inline std::map<int, std::string> FieldNames(gui::Driver& driver) {
  return driver.Call<std::map<int, std::string>>([] {
    std::map<int, std::string> names;
    QWidget* dialog = QApplication::activeModalWidget();
    if (!dialog) return names;
    for (QLineEdit* edit : dialog->findChildren<QLineEdit*>()) {
      QAccessibleInterface* reader = QAccessible::queryAccessibleInterface(edit);
      names[edit->property("gui_control_id").toInt()] = reader ? reader->text(QAccessible::Name).toStdString() : "";
    }
    return names;
  });
}

inline bool WaitForHelpTopic(gui::Driver& driver, int topic) {
  return driver.WaitFor([topic] {
    gui::HelpState help = gui::automation::Help();
    return help.open && help.topic == topic;
  });
}

}  // namespace test
