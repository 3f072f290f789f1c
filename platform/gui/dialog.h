// Dialogs built from templates: size and place in dialog units, controls with numbers
// in template order (which is also their tab order), run modally on an owner.
#pragma once

#include <map>
#include <string>
#include <vector>

#include <QDialog>

#include "platform/gui/engine.h"
#include "platform/gui/sink.h"

namespace gui {

enum class ControlKind {
  Static,       // one line of text
  Edit,
  PushButton,
  CheckBox,
  RadioButton,
  GroupBox,
};

// Style bits of a control.
enum ControlStyle : unsigned {
  kLeft = 0,
  kCenter = 1u << 0,        // static text centred
  kRight = 1u << 1,
  kBorder = 1u << 2,        // static text in a thin frame
  kDefault = 1u << 3,       // the default push button
  kPassword = 1u << 4,      // edit that shows no typed characters
  kReadOnly = 1u << 5,
  kAutoScroll = 1u << 6,    // edit that scrolls horizontally as text is typed
  kThreeState = 1u << 7,    // check box with the third (grayed) state
  kGroup = 1u << 8,         // starts a group of radio buttons
  kNoTabStop = 1u << 9,
  kArrowRun = 1u << 10,     // check box: the arrow keys move the focus within its run
  kOemConvert = 1u << 11,   // edit whose text the program turns into the OEM set
};

struct ControlTemplate {
  ControlKind kind;
  int id;
  int x, y, cx, cy;        // dialog units
  unsigned style = 0;
  std::string text;        // in the layer's character set; '&' marks the mnemonic
};

struct DialogTemplate {
  std::string name;
  int x, y, cx, cy;        // dialog units; x, y from the owner's client origin
  std::string caption;
  std::vector<ControlTemplate> controls;
  bool originLowerLeft = false;  // y counts upwards from the lower edge
  bool placeOnScreen = false;    // x, y from the screen even when the dialog has an owner
};

// Check states as the old platforms number them.
inline constexpr int kUnchecked = 0;
inline constexpr int kChecked = 1;
inline constexpr int kIndeterminate = 2;

class Dialog : public QDialog, public SinkHolder, public OwnedModal {
 public:
  Dialog(const DialogTemplate& dialogTemplate, EventSink* sink);

  // Shows the dialog modally on the owner (nullptr: the whole application) and returns
  // the value given to End. The owner takes no input meanwhile.
  int RunModal(QWidget* owner);
  void End(int result);

  QWidget* Control(int id) const;
  bool HasControl(int id) const { return Control(id) != nullptr; }
  std::vector<int> ControlIds() const { return order_; }
  int IdOf(const QWidget* control) const;
  // Where the control lies in the dialog's client area, whatever group box holds it.
  QRect ControlPlace(int id) const;

  bool SetText(int id, const std::string& text);
  std::string Text(int id) const;
  void SetCaption(const std::string& caption);
  std::string Caption() const;
  bool SetCheck(int id, int state);
  int Check(int id) const;
  bool SetTextLimit(int id, int limit);
  bool FocusControl(int id);
  int FocusedControl() const;
  bool EnableControl(int id, bool enable);

  // The dialog template this dialog was built from.
  const std::string& TemplateName() const { return name_; }

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void changeEvent(QEvent* event) override;
  void reject() override;

 private:
  QWidget* MakeControl(const ControlTemplate& control, int dialogHeight);
  void ConnectControl(QWidget* widget, const ControlTemplate& control);
  void PressDefault();
  bool PressMnemonic(QKeyEvent* event);
  void CheckRadio(QWidget* radio);
  static bool MoveInGroup(const std::vector<std::vector<QWidget*>>& groups, QWidget* member, int step,
                          bool select);
  void Place(QWidget* owner);
  QPoint BesideOwner(QPoint at, QWidget* owner) const;
  void GatherIntoGroups();
  QRect PlaceOf(const QWidget* control) const;
  QString LabelOf(const QWidget* field) const;
  void NameFields();
  void FitOnScreen(QWidget* owner);
  QPoint OnScreen(QPoint at, QWidget* owner) const;

  std::string name_;
  QWidget* page_;  // holds the controls; scrolls when the dialog is larger than the screen
  std::map<int, QWidget*> controls_;
  std::vector<int> order_;
  std::vector<std::vector<QWidget*>> radioGroups_;
  std::vector<std::vector<QWidget*>> checkRuns_;
  QRect placement_;
  bool lowerLeft_ = false;
  bool onScreen_ = false;
  bool radioRunOpen_ = false;
  bool checkRunOpen_ = false;
  bool ending_ = false;
};

}  // namespace gui
