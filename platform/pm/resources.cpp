/*
 * Holds the running program's module file name and the address of its resource data, and starts
 * the program. RunPmProgram prepares the engine, records both through SetProgram and then calls
 * the program's main, which can look up its menus, strings and dialogs from the start. Until
 * SetProgram has run, lookups go to an empty set and find nothing.
 */
#include "platform/pm/resources.h"

#include <cstdio>

#include "platform/dos/program_directory.h"
#include "platform/gui/charset.h"
#include "platform/gui/engine.h"

namespace pm {
namespace {

std::string moduleFileName;
// Not owned: SetProgram keeps the address, so the object passed to it must outlive its use here.
const Resources* programResources = nullptr;
const Resources noResources;

template <class Item>
const Item* FindById(const std::vector<Item>& items, USHORT id) {
  // The first match wins. The pointer leads into the vector, so it holds only while that vector is
  // unchanged.
  for (const Item& item : items) {
    if (item.id == id) return &item;
  }
  return nullptr;
}

}  // namespace

const MenuResource* Resources::Menu(USHORT id) const { return FindById(menus, id); }
const AcceleratorTable* Resources::Accelerators(USHORT id) const { return FindById(accelerators, id); }
const StringResource* Resources::String(USHORT id) const { return FindById(strings, id); }
const DialogTemplate* Resources::Dialog(USHORT id) const { return FindById(dialogs, id); }
const PointerResource* Resources::Pointer(USHORT id) const { return FindById(pointers, id); }
const HelpTable* Resources::FindHelpTable(USHORT id) const { return FindById(helpTables, id); }
const HelpSubtable* Resources::FindHelpSubtable(USHORT id) const { return FindById(helpSubtables, id); }

void SetProgram(const std::string& fileName, const Resources& resources) {
  moduleFileName = fileName;
  programResources = &resources;
}

const Resources& ProgramResources() { return programResources ? *programResources : noResources; }
const std::string& ModuleFileName() { return moduleFileName; }

std::string ModuleDirectory() {
  // "/opt/app/prog" gives "/opt/app/"; a name without a slash gives an empty directory.
  std::size_t slash = moduleFileName.rfind('/');
  return slash == std::string::npos ? std::string() : moduleFileName.substr(0, slash + 1);
}

int RunPmProgram(int argc, char** argv, const Resources& resources, int (*programMain)(int, char**)) {
  if (!gui::HasDisplay()) {
    std::fprintf(stderr, "%s: no display to open a window on.\n", argc > 0 ? argv[0] : "program");
    return 1;
  }
  // The program's arguments are its own: Qt takes none of them as its options.
  static int engineArgc = 1;
  gui::Start(engineArgc, argv);
  gui::SetCharacterSet(gui::CharacterSet::Oem);
  SetProgram(dos::ProgramPath(), resources);
  return programMain(argc, argv);
}

}  // namespace pm
