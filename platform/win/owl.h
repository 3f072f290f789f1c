// The OWL 1.0 shapes that GUARDW is written against: application, module, window,
// dialog, and response tables that bind message numbers, command numbers and control
// numbers to member functions.
#pragma once

#include <memory>
#include <string>

#include "platform/gui/sink.h"
#include "platform/win/instance.h"
#include "platform/win/window_procedure.h"
#include "platform/win/windows.h"

namespace gui {
class Dialog;
class MainWindow;
}  // namespace gui

namespace win {

// The framework's Exit command.
inline constexpr int CM_EXIT = 24340;

struct TMessage {
  HWND Receiver = nullptr;
  UINT Message = 0;
  WPARAM WParam = 0;
  LPARAM LParam = 0;
  LRESULT Result = 0;
};
using RTMessage = TMessage&;

struct PAINTSTRUCT {
  HDC hdc = nullptr;
};

// A response is selected by a message number, by the command number of a menu item or
// accelerator, or by the number of the dialog control that sent a notification.
enum class ResponseKind { Message, Command, Child };

template <class T>
struct TResponse {
  ResponseKind kind;
  UINT number;
  void (T::*handler)(RTMessage);
};

template <class T>
constexpr TResponse<T> OnMessage(UINT message, void (T::*handler)(RTMessage)) {
  return {ResponseKind::Message, message, handler};
}
template <class T>
constexpr TResponse<T> OnCommand(UINT command, void (T::*handler)(RTMessage)) {
  return {ResponseKind::Command, command, handler};
}
template <class T>
constexpr TResponse<T> OnChild(UINT id, void (T::*handler)(RTMessage)) {
  return {ResponseKind::Child, id, handler};
}

class TModule;
class TApplication;

class TWindowsObject : public gui::EventSink {
 public:
  explicit TWindowsObject(TWindowsObject* parent, TModule* module = nullptr);
  ~TWindowsObject() override;
  TWindowsObject(const TWindowsObject&) = delete;
  TWindowsObject& operator=(const TWindowsObject&) = delete;

  HWND HWindow = nullptr;
  TWindowsObject* Parent;
  TModule* GetModule() const { return module_; }
  TApplication* GetApplication() const;
  int Status = 0;

  // Passes a message through the response table, then the framework's own course.
  void HandleMessage(RTMessage msg);

  virtual BOOL CanClose() { return TRUE; }
  virtual void CloseWindow();
  virtual void ShutDownWindow();
  virtual void DefWndProc(RTMessage msg);
  virtual void DefCommandProc(RTMessage msg);
  virtual void DefChildProc(RTMessage msg);

  // The framework's responses, which a program's own responses may call.
  virtual void WMCommand(RTMessage msg);
  virtual void WMClose(RTMessage msg);
  virtual void WMDestroy(RTMessage msg);
  virtual void WMQueryEndSession(RTMessage) {}
  virtual void CMExit(RTMessage msg);

 protected:
  // Each class with a table of its own overrides this with RespondFrom on its table,
  // then its base's Respond.
  virtual bool Respond(ResponseKind kind, UINT number, RTMessage msg);

  template <class T, std::size_t N>
  bool RespondFrom(const TResponse<T> (&table)[N], ResponseKind kind, UINT number, RTMessage msg) {
    for (const TResponse<T>& response : table) {
      if (response.kind == kind && response.number == number) {
        (static_cast<T*>(this)->*response.handler)(msg);
        return true;
      }
    }
    return false;
  }

  // gui::EventSink: what the engine reports, as Windows messages.
  void Command(int id) override;
  void ControlNotify(int id, int code) override;
  void CloseRequested() override;
  void CancelRequested() override;
  void Destroyed() override;
  void EnterIdle(gui::IdleSource source) override;
  bool QueryOpen() override;
  void Painted() override;
  void Timer(int id) override;

  LRESULT Send(UINT message, WPARAM wParam = 0, LPARAM lParam = 0);
  virtual void DoPaint() {}

 private:
  TModule* module_;
};

class TWindow : public TWindowsObject {
 public:
  struct TWindowAttr {
    int X = 0, Y = 0, W = 0, H = 0;
    std::string Menu;
  };

  TWindow(TWindowsObject* parent, LPCSTR title, TModule* module = nullptr);
  ~TWindow() override;

  TWindowAttr Attr;
  std::string Title;

  virtual BOOL Create();
  virtual LPCSTR GetClassName() { return "TWindow"; }
  virtual void GetWindowClass(WNDCLASS& windowClass);
  virtual void Paint(HDC paintDC, PAINTSTRUCT& paintInfo);
  BOOL AssignMenu(LPCSTR menuName);
  void Show(int showCommand);

  gui::MainWindow* EngineWindow() const { return window_.get(); }

 protected:
  void DoPaint() override;

 private:
  std::unique_ptr<gui::MainWindow> window_;
};

class TDialog : public TWindowsObject {
 public:
  TDialog(TWindowsObject* parent, LPCSTR templateName, TModule* module = nullptr);
  ~TDialog() override;

  std::string TemplateName;

  // Runs the dialog modally on its parent; the value it ends with.
  virtual int Execute();
  virtual void WMInitDialog(RTMessage msg);
  virtual void SetupWindow() {}
  virtual void Ok(RTMessage msg);
  virtual void Cancel(RTMessage msg);
  void CloseWindow() override { CloseWindow(IDOK); }
  virtual void CloseWindow(int returnValue);
  void ShutDownWindow() override { ShutDownWindow(IDCANCEL); }
  virtual void ShutDownWindow(int returnValue);

  gui::Dialog* EngineDialog() const { return dialog_.get(); }

 protected:
  bool Respond(ResponseKind kind, UINT number, RTMessage msg) override;
  void Initialize() override;
  void CancelRequested() override;

 private:
  static const TResponse<TDialog> kResponses[];
  std::unique_ptr<gui::Dialog> dialog_;
};

class TModule {
 public:
  TModule(LPCSTR name, HINSTANCE instance);
  virtual ~TModule() = default;

  std::string Name;
  HINSTANCE hInstance;
  int Status = 0;

  // Runs the dialog modally, disposes of it and returns the value it ended with.
  virtual int ExecDialog(TWindowsObject* dialog);
  virtual TWindowsObject* MakeWindow(TWindowsObject* window);
};

class TApplication : public TModule {
 public:
  TApplication(LPCSTR name, HINSTANCE instance, HINSTANCE previousInstance, LPSTR commandLine,
               int showCommand);
  ~TApplication() override;

  HINSTANCE hPrevInstance;
  std::string lpCmdLine;
  int nCmdShow;
  HACCEL HAccTable = nullptr;
  TWindowsObject* MainWindow = nullptr;

  virtual void InitApplication() {}
  virtual void InitInstance();
  virtual void InitMainWindow();
  virtual void Run();
  virtual int MessageLoop();

  // The application of the running program.
  static TApplication* Current();
};

}  // namespace win
