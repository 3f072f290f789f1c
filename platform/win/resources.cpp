/*
 * Looks up a program's resources by name or number and turns its accelerator tables into the form
 * the engine takes. A lookup returns a pointer into the vectors of Resources, so the result stays
 * good only while those vectors are unchanged. EngineAccelerators relies on EngineKey to translate
 * each key.
 */
#include "platform/win/resources.h"

#include <Qt>

#include "platform/gui/engine.h"

namespace win {
namespace {

// The search runs front to back and the first match wins, so a later duplicate is never found.
// Names must match exactly, upper and lower case included.
template <class Item, class Key, class Field>
const Item* FindIn(const std::vector<Item>& items, const Key& key, Field field) {
  for (const Item& item : items) {
    if (item.*field == key) return &item;
  }
  return nullptr;
}

}  // namespace

const MenuResource* Resources::Menu(const std::string& name) const {
  return FindIn(menus, name, &MenuResource::name);
}
const AcceleratorData* Resources::Accelerators(const std::string& name) const {
  return FindIn(accelerators, name, &AcceleratorData::name);
}
const StringResource* Resources::String(UINT id) const { return FindIn(strings, id, &StringResource::id); }
const gui::DialogTemplate* Resources::Dialog(const std::string& name) const {
  return FindIn(dialogs, name, &gui::DialogTemplate::name);
}
const IconData* Resources::Icon(const std::string& name) const { return FindIn(icons, name, &IconData::name); }

int EngineKey(int virtualKey) {
  if ((virtualKey >= 'A' && virtualKey <= 'Z') || (virtualKey >= '0' && virtualKey <= '9')) {
    return virtualKey;  // the engine's letters and digits are their upper-case codes
  }
  // Both sets number the function keys in a row, so VK_F1 + 2 becomes Qt::Key_F1 + 2, which is F3.
  // F13 and above fall through to 0.
  if (virtualKey >= VK_F1 && virtualKey < VK_F1 + 12) return Qt::Key_F1 + (virtualKey - VK_F1);
  switch (virtualKey) {
    case VK_RETURN: return Qt::Key_Return;
    case VK_ESCAPE: return Qt::Key_Escape;
    case VK_SHIFT: return Qt::Key_Shift;
    case VK_CONTROL: return Qt::Key_Control;
    case VK_MENU: return Qt::Key_Alt;
    default: return 0;
  }
}

std::vector<gui::Accelerator> EngineAccelerators(const AcceleratorData& table) {
  std::vector<gui::Accelerator> result;
  for (const AcceleratorEntry& entry : table.entries) {
    int key = EngineKey(entry.key);
    // Without FVIRTKEY the key field holds a character code, which EngineKey would misread, so
    // such an entry is left out.
    if (key == 0 || !(entry.flags & FVIRTKEY)) continue;
    int modifiers = 0;
    if (entry.flags & FSHIFT) modifiers |= gui::kShift;
    if (entry.flags & FCONTROL) modifiers |= gui::kControl;
    if (entry.flags & FALT) modifiers |= gui::kAlt;
    result.push_back({key, modifiers, entry.command});
  }
  return result;
}

}  // namespace win
