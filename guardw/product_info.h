// The product information box: the first ten lines of prodvw.msg that are not comments.
#pragma once

#include "guardw/app_dialog.h"

class TProductInfoDialog : public TAppDialog {
 public:
  TProductInfoDialog(win::TWindowsObject* parent, win::LPCSTR templateName) : TAppDialog(parent, templateName) {}

  void WMInitDialog(win::RTMessage msg) override;

 private:
  void ShowProductLines();
};
