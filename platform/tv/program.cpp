/*
 * Ties the desktop, status line and menu bar to one backend. Events come in through getEvent, from
 * the program's own queue first and then from the backend, and views draw into one cell buffer
 * that redraw hands to the backend. Drawing waits until no input is pending. The constructor
 * publishes the program and its parts through static pointers and the destructor clears them, so
 * they describe one program at a time.
 */
#include "platform/tv/program.h"

namespace tv {
namespace {

// Takes the bytes one by one, so a zero among them is an entry like the others and does not end
// the palette.
TPalette FromBytes(std::initializer_list<unsigned char> bytes) {
  TPalette p;
  for (unsigned char b : bytes) p.push_back(static_cast<char>(b));
  return p;
}

}  // namespace

const TPalette& standardAppPalette(AppPalette which) {
  // Built once, on the first call. The order must follow the values of AppPalette, which index the
  // array.
  static const TPalette palettes[3] = {
      FromBytes({0x71, 0x70, 0x78, 0x74, 0x20, 0x28, 0x24, 0x17, 0x1F, 0x1A, 0x31, 0x31, 0x1E, 0x71, 0x00, 0x37,
                 0x3F, 0x3A, 0x13, 0x13, 0x3E, 0x21, 0x00, 0x70, 0x7F, 0x7A, 0x13, 0x13, 0x70, 0x7F, 0x00, 0x70,
                 0x7F, 0x7A, 0x13, 0x13, 0x70, 0x70, 0x7F, 0x7E, 0x20, 0x2B, 0x2F, 0x78, 0x2E, 0x70, 0x30, 0x3F,
                 0x3E, 0x1F, 0x2F, 0x1A, 0x20, 0x72, 0x31, 0x31, 0x30, 0x2F, 0x3E, 0x31, 0x13, 0x1E, 0x70}),
      FromBytes({0x70, 0x70, 0x78, 0x7F, 0x07, 0x07, 0x0F, 0x07, 0x0F, 0x07, 0x70, 0x70, 0x07, 0x70, 0x00, 0x07,
                 0x0F, 0x07, 0x70, 0x70, 0x07, 0x70, 0x00, 0x70, 0x7F, 0x7F, 0x70, 0x07, 0x70, 0x07, 0x00, 0x70,
                 0x7F, 0x7F, 0x70, 0x07, 0x70, 0x70, 0x7F, 0x7F, 0x07, 0x0F, 0x0F, 0x78, 0x0F, 0x78, 0x07, 0x0F,
                 0x0F, 0x0F, 0x70, 0x0F, 0x07, 0x70, 0x70, 0x70, 0x07, 0x70, 0x0F, 0x07, 0x07, 0x07, 0x70}),
      FromBytes({0x70, 0x07, 0x07, 0x0F, 0x70, 0x70, 0x70, 0x07, 0x0F, 0x07, 0x70, 0x70, 0x07, 0x70, 0x00, 0x07,
                 0x0F, 0x07, 0x70, 0x70, 0x07, 0x70, 0x00, 0x70, 0x70, 0x70, 0x07, 0x07, 0x70, 0x07, 0x00, 0x70,
                 0x70, 0x70, 0x07, 0x07, 0x70, 0x70, 0x70, 0x0F, 0x07, 0x07, 0x0F, 0x70, 0x0F, 0x70, 0x07, 0x0F,
                 0x0F, 0x07, 0x70, 0x07, 0x07, 0x70, 0x07, 0x07, 0x07, 0x70, 0x0F, 0x07, 0x07, 0x07, 0x70}),
  };
  return palettes[which];
}

// ---- TBackground and TDeskTop

TBackground::TBackground(const TRect& bounds, uchar aPattern) : TView(bounds), pattern(aPattern) {
  growMode = gfGrowHiX | gfGrowHiY;
}

const TPalette& TBackground::getPalette() const {
  static const TPalette palette("\x01", 1);
  return palette;
}

void TBackground::draw() {
  TDrawBuffer b(size.x);
  // One row of the pattern is built, and writeLine repeats it over the full height.
  b.moveChar(0, pattern, static_cast<uchar>(getColor(1)), size.x);
  writeLine(0, 0, size.x, size.y, b);
}

TDeskTop::TDeskTop(const TRect& bounds) : TGroup(bounds) {
  growMode = gfGrowHiX | gfGrowHiY;
  background = new TBackground(getExtent(), defaultBkgrnd);
  insert(background);
}

// ---- TProgram

TProgram* TProgram::application = nullptr;
TStatusLine* TProgram::statusLine = nullptr;
TMenuBar* TProgram::menuBar = nullptr;
TDeskTop* TProgram::deskTop = nullptr;

TProgram::TProgram(TBackend& backend, const TProgInit& init)
    : TGroup(TRect(0, 0, backend.size().x, backend.size().y)), backend_(backend),
      screen_(backend.size().x, backend.size().y) {
  switch (backend.displayKind()) {
    case DisplayKind::Color: appPalette_ = apColor; break;
    case DisplayKind::BlackWhite: appPalette_ = apBlackWhite; break;
    case DisplayKind::Monochrome: appPalette_ = apMonochrome; break;
  }
  // Set before the creators run, so that the views they make can already reach the program and its
  // screen.
  application = this;
  screen = &screen_;
  theTopView = nullptr;
  // There is no owner above the program to select or focus it, so it sets these states itself.
  state = sfVisible | sfSelected | sfFocused | sfModal | sfActive;
  options = 0;
  TRect r = getExtent();
  // A creator may be null or return null, and the program then runs without that part. Each one
  // gets the full extent and cuts its own strip: on 25 rows the menu bar takes row 0, the desktop
  // rows 1 to 23 and the status line row 24.
  if (init.createDeskTop && (deskTop = init.createDeskTop(r))) insert(deskTop);
  if (init.createStatusLine && (statusLine = init.createStatusLine(r))) insert(statusLine);
  if (init.createMenuBar && (menuBar = init.createMenuBar(r))) insert(menuBar);
}

TProgram::~TProgram() {
  while (!children.empty()) {
    TView* v = children.back();
    // Taken out of the group before it is deleted, so that the list of children holds no dead
    // view.
    remove(v);
    delete v;
  }
  application = nullptr;
  statusLine = nullptr;
  menuBar = nullptr;
  deskTop = nullptr;
  screen = nullptr;
  theTopView = nullptr;
}

TStatusLine* TProgram::initStatusLine(TRect r) {
  r.a.y = r.b.y - 1;
  return new TStatusLine(r, {TStatusDef{0, 0xFFFF, {{"~Alt-X~ Exit", 0x2D00, cmQuit}, {"", kbF10, cmMenu}}}});
}

TMenuBar* TProgram::initMenuBar(TRect r) {
  r.b.y = r.a.y + 1;
  return new TMenuBar(r, {});
}

TDeskTop* TProgram::initDeskTop(TRect r) {
  r.a.y += 1;
  r.b.y -= 1;
  return new TDeskTop(r);
}

const TPalette& TProgram::getPalette() const { return standardAppPalette(appPalette_); }

// Queued events come out in the order they were put, and ahead of anything the backend has.
void TProgram::putEvent(const TEvent& event) { pending_.push_back(event); }

// Gives the event as it is: unlike getEvent, this does no idle work, no redraw and no resizing,
// and does not show it to the status line.
bool TProgram::pendingEvent(TEvent& event) {
  if (!pending_.empty()) {
    event = pending_.front();
    pending_.pop_front();
    return true;
  }
  return backend_.getEvent(event, false);
}

void TProgram::getEvent(TEvent& event) {
  event.what = evNothing;
  if (!pending_.empty()) {
    event = pending_.front();
    pending_.pop_front();
  } else if (!backend_.getEvent(event, false)) {
    // Input has run dry, so idle work is done and the screen is brought up to date before waiting.
    // A burst of events is thus handled without a redraw after each one.
    idle();
    redraw();
    // The wait may end without an event. The caller then gets evNothing, and the next call does
    // the idle work again.
    if (!backend_.getEvent(event, true)) event.what = evNothing;
  }
  // The resize is used up here; views learn of it through their new bounds, not through the
  // command.
  if (event.what == evCommand && event.message.command == cmResize) {
    screenResized();
    event.what = evNothing;
    return;
  }
  // The status line sees keys and clicks first, so its keys work in every dialog.
  if (statusLine && (event.what == evKeyDown ||
                     (event.what == evMouseDown && statusLine->mouseInView(event.mouse.where)))) {
    statusLine->handleEvent(event);
  }
}

void TProgram::idle() {
  if (statusLine) statusLine->update();
  if (commandSetChanged) {
    // Cleared before the broadcast, so that a change made by one of its receivers is kept for the
    // next idle call.
    commandSetChanged = false;
    message(this, evBroadcast, cmCommandSetChanged, nullptr);
  }
}

void TProgram::handleEvent(TEvent& event) {
  // The views go first and may use up cmQuit; only one that is still left ends the loop that run
  // started.
  TGroup::handleEvent(event);
  if (event.what == evCommand && event.message.command == cmQuit) {
    endModal(cmQuit);
    clearEvent(event);
  }
}

void TProgram::run() { execute(); }

TView* TProgram::validView(TView* view) {
  if (view && !view->valid(cmValid)) {
    delete view;
    return nullptr;
  }
  return view;
}

void TProgram::updateCursor() {
  screen_.cursorVisible = false;
  TView* v = this;
  // Follows the current view from group to group down to one that is not a group. A group with no
  // current view leaves the cursor hidden.
  while (auto* g = dynamic_cast<TGroup*>(v)) {
    if (!g->current) return;
    v = g->current;
  }
  if (!(v->state & sfCursorVis) || !(v->state & sfFocused)) return;
  TPoint p = v->makeGlobal(v->cursor);
  // The spot must lie inside the view and inside each owner up to the program, or the cursor would
  // show outside the window that clips its view.
  for (TView* o = v; o; o = o->owner) {
    TPoint local = o->makeLocal(p);
    if (!o->getExtent().contains(local)) return;
  }
  screen_.cursor = p;
  screen_.cursorVisible = true;
}

void TProgram::redraw() {
  TPoint s = backend_.size();
  // A new size is taken up before drawing, so that views and buffer match what the backend is
  // about to show.
  if (s.x != size.x || s.y != size.y) screenResized();
  // Blanked first, so that cells no view covers do not keep their old contents.
  screen_.fill(TCell{' ', 0x07});
  draw();
  updateCursor();
  backend_.flush(screen_);
  needsRedraw = false;
}

void TProgram::screenResized() {
  TPoint s = backend_.size();
  if (s.x == size.x && s.y == size.y) return;
  // The buffer goes first, because views may draw as soon as their bounds change and need the new
  // cells by then.
  screen_.resize(s.x, s.y);
  changeBounds(TRect(0, 0, s.x, s.y));
}

void TApplication::suspend() { backend().suspend(); }

void TApplication::resume() {
  backend().resume();
  // The size may have changed while the terminal was handed back.
  screenResized();
  redraw();
}

}  // namespace tv
