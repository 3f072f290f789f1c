#include "alert/dos/vignetcd.h"

#include <cstdlib>

#include "alert/protocol/bindings.h"
#include "alert/protocol/client.h"
#include "platform/bios/bios.h"

namespace vignetcd {

namespace {

using bios::Registers;

constexpr uint8_t kTopLeft = 0xC9, kTopRight = 0xBB, kBottomLeft = 0xC8, kBottomRight = 0xBC;
constexpr uint8_t kHorizontal = 0xCD, kVertical = 0xBA;
constexpr uint8_t kEsc = 0x1B;
constexpr uint8_t kBell = 0x07, kBackspace = 0x08, kLineFeed = 0x0A, kCarriageReturn = 0x0D;

alert::AlertClient<alert::DosBinding> client{{}, IpxEventServiceRoutine};
uint8_t scrBuf[kSavedRows * kSavedColumns * 2];

// What PostMessageOnScreen finds and puts back: the active page, and the cursor position
// and shape on it and on page 0 (DH, DL and CH, CL as the BIOS gave them).
struct SavedCursors {
  uint8_t activePage = 0;
  Registers active, pageZero;
} saved;

Registers& Video(Registers& r) {
  bios::VideoInterrupt(r);
  return r;
}

void SetCursor(int row, int column, uint8_t page = 0) {
  Registers r;
  r.ah = bios::kSetCursorPosition;
  r.bh = page;
  r.dh = static_cast<uint8_t>(row);
  r.dl = static_cast<uint8_t>(column);
  Video(r);
}

void SetShape(uint8_t start, uint8_t end) {
  Registers r;
  r.ah = bios::kSetCursorShape;
  r.ch = start;
  r.cl = end;
  Video(r);
}

Registers GetCursor(uint8_t page) {
  Registers r;
  r.ah = bios::kGetCursor;
  r.bh = page;
  return Video(r);
}

void Teletype(uint8_t character) {
  Registers r;
  r.ah = bios::kTeletype;
  r.al = character;
  Video(r);
}

void TeletypeRun(uint8_t character, int count) {
  for (int i = 0; i < count; ++i) Teletype(character);
}

uint8_t CurrentVideoMode() {
  Registers r;
  r.ah = bios::kGetVideoMode;
  return Video(r).al;
}

// The text stays inside the frame, so that the restore covers every cell written: a byte
// is written only when the cell it fills, or the place it moves the cursor to, lies on
// rows 10 to 12 between the frame's sides (columns 11 to 65). The bell always sounds.
bool InsideFrame(int row, int column) {
  return row > kWindowTop && row <= kWindowTop + kWindowHeight && column > kWindowLeft &&
         column <= kWindowLeft + kWindowWidth;
}

bool StaysInsideFrame(uint8_t character, int row, int column) {
  switch (character) {
    case kBell: return true;
    case kBackspace: return InsideFrame(row, column - 1);
    case kLineFeed: return InsideFrame(row + 1, column);
    case kCarriageReturn: return InsideFrame(row, 0);
    default: return InsideFrame(row, column);
  }
}

}  // namespace

bool StartUp() {
  client.wstnSocket = ipx::PacketOrder(alert::kDosClientSocket);
  uint16_t wstnSocketNumber = client.wstnSocket;
  ipxdos::IPXInitialize();  // a missing driver shows in the open
  if (ipxdos::IPXOpenSocket(&wstnSocketNumber, kLongLived) != 0) return false;
  client.PostIpxListenForPacket();
  return true;
}

void IpxEventServiceRoutine(ipxdos::ECB*) {
  ParseIpxReceivePacket();
  client.PostIpxListenForPacket();
}

// The answer goes out before the window is drawn: result 1 says the window is being
// shown, not that it has been read.
void ParseIpxReceivePacket() {
  auto packet = client.ParseIpxReceivePacket();
  if (!packet.isAlert) return;
  if (CurrentVideoMode() == bios::kColourText80) {
    client.SendClientGeneralPacket(alert::kClientGeneralPacket, alert::kShown);
    PostMessageOnScreen();
  } else {
    client.SendClientGeneralPacket(alert::kClientGeneralPacket, alert::kNotShown);
  }
}

void PostMessageOnScreen() {
  Registers mode;
  mode.ah = bios::kGetVideoMode;
  saved.activePage = Video(mode).bh;
  saved.active = GetCursor(saved.activePage);
  saved.pageZero = GetCursor(0);

  StoreScreenContents();
  DrawWindow(kWindowTop, kWindowLeft, kWindowWidth, kWindowHeight);
  SetCursor(kWindowTop, 30);
  DisplayString(alertMsg);
  SetCursor(kWindowTop + kWindowHeight + 1, 29);
  DisplayString(pressKeyMsg);
  PaintMessage();

  for (;;) {
    Registers key;
    key.ah = bios::kReadKey;
    bios::KeyboardInterrupt(key);
    if (key.al == kEsc) break;
  }

  RestoreScreenContents();
  SetCursor(saved.pageZero.dh, saved.pageZero.dl);
  SetShape(saved.pageZero.ch, saved.pageZero.cl);
  Registers page;
  page.ah = bios::kSelectPage;
  page.al = saved.activePage;
  Video(page);
  SetCursor(saved.active.dh, saved.active.dl, saved.activePage);
  SetShape(saved.active.ch, saved.active.cl);
}

void StoreScreenContents() {
  uint8_t* cell = scrBuf;
  for (int row = kSavedTop; row < kSavedTop + kSavedRows; ++row) {
    for (int column = kSavedLeft; column < kSavedLeft + kSavedColumns; ++column) {
      SetCursor(row, column);
      Registers r;
      r.ah = bios::kReadCell;
      Video(r);
      *cell++ = r.al;
      *cell++ = r.ah;
    }
  }
}

void RestoreScreenContents() {
  const uint8_t* cell = scrBuf;
  for (int row = kSavedTop; row < kSavedTop + kSavedRows; ++row) {
    for (int column = kSavedLeft; column < kSavedLeft + kSavedColumns; ++column) {
      SetCursor(row, column);
      Registers r;
      r.ah = bios::kWriteCell;
      r.al = *cell++;
      r.bl = *cell++;
      r.cl = 1;
      Video(r);
    }
  }
}

// Clears the window with one column more on each side than the frame, then draws the
// double frame by teletype, which keeps the cleared cells' attribute.
void DrawWindow(uint8_t top, uint8_t left, uint8_t width, uint8_t height) {
  int bottom = top + height + 1, right = left + width + 1;
  Registers clear;
  clear.ah = bios::kScrollUp;
  clear.al = 0;
  clear.bh = kWindowAttribute;
  clear.ch = top;
  clear.cl = static_cast<uint8_t>(left - 1);
  clear.dh = static_cast<uint8_t>(bottom);
  clear.dl = static_cast<uint8_t>(right + 1);
  Video(clear);

  SetCursor(top, left);
  Teletype(kTopLeft);
  TeletypeRun(kHorizontal, width);
  Teletype(kTopRight);
  for (int row = top + 1; row < bottom; ++row) {
    SetCursor(row, right);
    Teletype(kVertical);
  }
  SetCursor(bottom, right);
  Teletype(kBottomRight);
  for (int row = top + 1; row < bottom; ++row) {
    SetCursor(row, left);
    Teletype(kVertical);
  }
  SetCursor(bottom, left);
  Teletype(kBottomLeft);
  TeletypeRun(kHorizontal, width);
}

void DisplayString(const char* text) {
  for (; *text; ++text) Teletype(static_cast<uint8_t>(*text));
}

void PaintMessage() {
  int n = alert::DataLength(client.receiveIpxBuf);
  SetCursor(kTextRow, kTextColumn);
  for (int i = 0; i < n; ++i) {
    uint8_t character = client.receiveIpxBuf[alert::kDataAt + i];
    Registers at = GetCursor(0);
    if (StaysInsideFrame(character, at.dh, at.dl)) Teletype(character);
  }
}

std::vector<std::string> ResidentSession() {
  const char* shell = std::getenv("SHELL");
  return {shell && *shell ? shell : "/bin/sh"};
}

}  // namespace vignetcd
