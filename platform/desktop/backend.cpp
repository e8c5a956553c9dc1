// The back ends: headless (nothing to show; input comes from scripts and
// injected events) and SDL2 (the framebuffer in a real window, shown 1:1, with
// real pointer, keyboard, text input, dropped files, clipboard text and tones).
#include "platform/desktop/backend.h"

#include <SDL.h>
#include <signal.h>

#include <algorithm>
#include <ctime>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <vector>

#include "platform/core/clock.h"
#include "platform/core/cp932.h"
#include "platform/core/kernel32.h"
#include "platform/desktop/backend_internal.h"
#include "platform/desktop/desktop.h"
#include "platform/desktop/input.h"
#include "platform/desktop/script.h"
#include "platform/desktop/user32.h"

namespace vplat {
namespace {

constexpr Uint32 kFrameMs = 16;  // about 60 frames a second

struct BackendState {
  BackendKind kind = BackendKind::Headless;
  SDL_Window* window = nullptr;
  SDL_Renderer* renderer = nullptr;
  SDL_Texture* texture = nullptr;
  int texW = 0, texH = 0;
  bool dirty = false;
  Uint32 lastPresent = 0;
  std::uint64_t frames = 0;
  SDL_AudioDeviceID audio = 0;
  int audioRate = 0;
  bool silent = false;  // no sound device could be opened: tones are skipped
  std::map<unsigned, SDL_Cursor*> cursors;
  std::string clipboard;  // headless clipboard text (CP932)
  std::string lastSeenClipboard;  // what the program last published or fetched
  // When each button's last press was taken (SDL ticks, by SDL button
  // number), and a release held back until its press has lasted the
  // shortest press (see BackendPump).
  Uint32 pressTicks[8] = {};
  bool releaseHeld = false;
  SDL_Event heldRelease{};
  Uint32 shortestPressMs = kShortestPressMs;
  // Passes of the input still to go by, after a release was taken, before
  // anything more is taken (see BackendPump).
  int passesAfterRelease = 0;
  // Events that waited in SDL's queue behind the last press taken, still to
  // be handed over one a pass while a button is down (see BackendPump).
  int backlog = 0;
  // The headless back end was started for a run of its own (the program or
  // a demonstration, not a test driving the desktop in its own process):
  // it rests while nothing can happen and ends on SIGTERM and SIGINT.
  bool headlessRun = false;
};

// SIGTERM or SIGINT came (the headless back end's own handlers; SDL turns
// them into its quit event).
volatile std::sig_atomic_t endSignalled = 0;

void OnEndSignal(int) { endSignalled = 1; }

// Catches SIGTERM and SIGINT, each unless it is ignored (a program started
// in the background keeps SIGINT ignored, as a shell leaves it).
void CatchEndSignals() {
  for (int sig : {SIGTERM, SIGINT}) {
    struct sigaction old {};
    if (sigaction(sig, nullptr, &old) != 0 || old.sa_handler == SIG_IGN) continue;
    struct sigaction now {};
    now.sa_handler = OnEndSignal;
    sigemptyset(&now.sa_mask);
    now.sa_flags = 0;
    sigaction(sig, &now, nullptr);
  }
}

// A signal that came is the end request, as SDL's quit event is.
void TakeEndSignal() {
  if (endSignalled == 0) return;
  endSignalled = 0;
  InjectQuit();
}

BackendState& B() {
  static BackendState b;
  return b;
}

int VkFromSdl(SDL_Keycode k) {
  if (k >= SDLK_a && k <= SDLK_z) return 'A' + (k - SDLK_a);
  if (k >= SDLK_0 && k <= SDLK_9) return '0' + (k - SDLK_0);
  if (k >= SDLK_F1 && k <= SDLK_F12) return VK_F1 + (k - SDLK_F1);
  switch (k) {
    case SDLK_RETURN: case SDLK_KP_ENTER: return VK_RETURN;
    case SDLK_ESCAPE: return VK_ESCAPE;
    case SDLK_BACKSPACE: return VK_BACK;
    case SDLK_TAB: return VK_TAB;
    case SDLK_SPACE: return VK_SPACE;
    case SDLK_END: return VK_END;
    case SDLK_HOME: return VK_HOME;
    case SDLK_LEFT: return VK_LEFT;
    case SDLK_UP: return VK_UP;
    case SDLK_RIGHT: return VK_RIGHT;
    case SDLK_DOWN: return VK_DOWN;
    case SDLK_PAGEUP: return VK_PRIOR;
    case SDLK_PAGEDOWN: return VK_NEXT;
    case SDLK_INSERT: return VK_INSERT;
    case SDLK_DELETE: return VK_DELETE;
    case SDLK_LSHIFT: case SDLK_RSHIFT: return VK_SHIFT;
    case SDLK_LCTRL: case SDLK_RCTRL: return VK_CONTROL;
    case SDLK_LALT: case SDLK_RALT: return VK_MENU;
    default: return 0;
  }
}

int ButtonFromSdl(Uint8 b) {
  switch (b) {
    case SDL_BUTTON_LEFT: return MK_LBUTTON;
    case SDL_BUTTON_RIGHT: return MK_RBUTTON;
    case SDL_BUTTON_MIDDLE: return MK_MBUTTON;
    default: return 0;
  }
}

SDL_SystemCursor SdlCursor(unsigned shape) {
  switch (shape) {
    case IDC_IBEAM: return SDL_SYSTEM_CURSOR_IBEAM;
    case IDC_WAIT: return SDL_SYSTEM_CURSOR_WAIT;
    case IDC_CROSS: return SDL_SYSTEM_CURSOR_CROSSHAIR;
    case IDC_SIZENWSE: return SDL_SYSTEM_CURSOR_SIZENWSE;
    case IDC_SIZENESW: return SDL_SYSTEM_CURSOR_SIZENESW;
    case IDC_SIZEWE: return SDL_SYSTEM_CURSOR_SIZEWE;
    case IDC_SIZENS: return SDL_SYSTEM_CURSOR_SIZENS;
    case IDC_SIZEALL: return SDL_SYSTEM_CURSOR_SIZEALL;
    case IDC_NO: return SDL_SYSTEM_CURSOR_NO;
    case IDC_HAND: return SDL_SYSTEM_CURSOR_HAND;
    default: return SDL_SYSTEM_CURSOR_ARROW;
  }
}

void Present(bool force) {
  BackendState& b = B();
  if (b.kind != BackendKind::Sdl || !b.renderer) return;
  Uint32 now = SDL_GetTicks();
  if (!force && (!b.dirty || now - b.lastPresent < kFrameMs)) return;
  Surface& scr = Screen();
  if (!b.texture || b.texW != scr.width || b.texH != scr.height) {
    if (b.texture) SDL_DestroyTexture(b.texture);
    b.texture = SDL_CreateTexture(b.renderer, SDL_PIXELFORMAT_RGB888, SDL_TEXTUREACCESS_STREAMING,
                                  scr.width, scr.height);
    b.texW = scr.width;
    b.texH = scr.height;
    SDL_SetWindowSize(b.window, scr.width, scr.height);
  }
  if (!b.texture) return;
  SDL_UpdateTexture(b.texture, nullptr, scr.px.data(), scr.width * 4);
  SDL_RenderClear(b.renderer);
  SDL_RenderCopy(b.renderer, b.texture, nullptr, nullptr);
  SDL_RenderPresent(b.renderer);
  b.dirty = false;
  b.lastPresent = now;
  ++b.frames;
}

void HandleEvent(const SDL_Event& e) {
  switch (e.type) {
    case SDL_QUIT: InjectQuit(); break;
    case SDL_MOUSEMOTION: InjectPointerMove(e.motion.x, e.motion.y); break;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: {
      int b = ButtonFromSdl(e.button.button);
      if (!b) break;
      BackendState& s = B();
      InjectPointerMove(e.button.x, e.button.y);
      InjectButton(b, e.type == SDL_MOUSEBUTTONDOWN);
      if (e.type == SDL_MOUSEBUTTONDOWN) {
        s.pressTicks[e.button.button % 8] = SDL_GetTicks();
        // What waits in SDL's queue behind the press (SDL counts it without
        // taking it).
        s.backlog = std::max(0, SDL_PeepEvents(nullptr, 0, SDL_PEEKEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT));
      } else {
        s.passesAfterRelease = kPassesAfterRelease;
        if (ButtonsDown() == 0) s.backlog = 0;
      }
      break;
    }
    case SDL_KEYDOWN:
    case SDL_KEYUP: {
      int vk = VkFromSdl(e.key.keysym.sym);
      if (vk) InjectKey(vk, e.type == SDL_KEYDOWN);
      break;
    }
    case SDL_TEXTINPUT: {
      bool lossy = false;
      std::string text = Utf8ToCp932(e.text.text, lossy);
      InjectText(text, lossy);
      break;
    }
    case SDL_DROPFILE:
      if (e.drop.file) {
        POINT p = PointerPos();
        InjectDropFiles(p.x, p.y, {std::string(e.drop.file)});
        SDL_free(e.drop.file);
      }
      break;
    case SDL_WINDOWEVENT:
      if (e.window.event == SDL_WINDOWEVENT_EXPOSED) B().dirty = true;
      break;
    default: break;
  }
}

void StopSdl() {
  BackendState& b = B();
  for (auto& c : b.cursors) SDL_FreeCursor(c.second);
  b.cursors.clear();
  if (b.audio) SDL_CloseAudioDevice(b.audio);
  b.silent = false;
  if (b.texture) SDL_DestroyTexture(b.texture);
  if (b.renderer) SDL_DestroyRenderer(b.renderer);
  if (b.window) SDL_DestroyWindow(b.window);
  b.audio = 0;
  b.texture = nullptr;
  b.renderer = nullptr;
  b.window = nullptr;
  if (b.kind == BackendKind::Sdl) {
    SetBeepHook({});
    SDL_Quit();
  }
  b.kind = BackendKind::Headless;
}

bool StartSdl() {
  BackendState& b = B();
  if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
    std::fprintf(stderr, "velmora: cannot start the SDL display (%s); running headless\n", SDL_GetError());
    return false;
  }
  Surface& scr = Screen();
  b.window = SDL_CreateWindow("Velmora", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, scr.width,
                              scr.height, SDL_WINDOW_SHOWN);
  if (!b.window) {
    std::fprintf(stderr, "velmora: cannot open a window (%s); running headless\n", SDL_GetError());
    SDL_Quit();
    return false;
  }
  // The framebuffer is shown 1:1, which SDL's software renderer does with a
  // copy into the window's own shared-memory image (under 1 ms of processor
  // time a frame at 1280 x 1024). Through OpenGL on a machine without a
  // graphics card the same copy took some 15 ms, in a software rasteriser
  // with a thread for every core, each with its own stack and malloc arena:
  // 2.6 GB of address space for an idle program, and a crash inside the
  // driver where a limit on the address space left less.
  SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  b.renderer = SDL_CreateRenderer(b.window, -1, SDL_RENDERER_SOFTWARE);
  if (!b.renderer) {
    std::fprintf(stderr, "velmora: cannot draw into the window (%s); running headless\n", SDL_GetError());
    SDL_DestroyWindow(b.window);
    b.window = nullptr;
    SDL_Quit();
    return false;
  }
  b.kind = BackendKind::Sdl;
  SetBeepHook([](DWORD f, DWORD ms) { PlayTone(f, ms); });
  SDL_EventState(SDL_DROPFILE, SDL_ENABLE);
  SDL_StartTextInput();
  b.dirty = true;
  Present(true);
  return true;
}

}  // namespace

BackendKind StartBackend(BackendKind preferred) {
  BackendKind want = preferred;
  if (const char* env = std::getenv("VELMORA_DISPLAY")) {
    if (std::strcmp(env, "headless") == 0) want = BackendKind::Headless;
    else if (std::strcmp(env, "sdl") == 0) want = BackendKind::Sdl;
  }
  StopSdl();
  if (want == BackendKind::Sdl) StartSdl();
  BackendState& b = B();
  b.headlessRun = b.kind == BackendKind::Headless;
  if (b.headlessRun) CatchEndSignals();
  return b.kind;
}

BackendKind CurrentBackend() { return B().kind; }
void StopBackend() {
  StopSdl();
  B().headlessRun = false;
}
void PresentNow() { Present(true); }
void PresentChangesNow() { detail::BackendPresentChanges(); }
std::uint64_t PresentedFrames() { return B().frames; }

void PlayTone(DWORD frequency, DWORD milliseconds) {
  BackendState& b = B();
  if (b.kind != BackendKind::Sdl || b.silent || frequency < 37 || frequency > 32767 || milliseconds == 0) return;
  if (!b.audio) {
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
      b.silent = true;
      return;
    }
    SDL_AudioSpec want{}, have{};
    want.freq = 44100;
    want.format = AUDIO_S16SYS;
    want.channels = 1;
    want.samples = 1024;
    b.audio = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
    if (!b.audio) {
      // No device to play on: the audio part of SDL is let go at once, and
      // the run's later tones are skipped. Kept running, its device watch
      // (ALSA's rescans in steps of 100 ms) would hold up the program's end
      // by as much, and every tone would try the devices again.
      SDL_QuitSubSystem(SDL_INIT_AUDIO);
      b.silent = true;
      return;
    }
    b.audioRate = have.freq;
    SDL_PauseAudioDevice(b.audio, 0);
  }
  DWORD ms = std::min<DWORD>(milliseconds, 5000);
  size_t n = static_cast<size_t>(b.audioRate) * ms / 1000;
  std::vector<Sint16> samples(n);
  for (size_t i = 0; i < n; ++i) {
    double t = static_cast<double>(i) / b.audioRate;
    samples[i] = static_cast<Sint16>(6000 * std::sin(2 * M_PI * frequency * t));
  }
  SDL_QueueAudio(b.audio, samples.data(), static_cast<Uint32>(n * sizeof(Sint16)));
}

void SetSystemClipboardText(const std::string& cp932) {
  BackendState& b = B();
  b.lastSeenClipboard = cp932;
  if (b.kind == BackendKind::Sdl) {
    SDL_SetClipboardText(Cp932ToUtf8(cp932).c_str());
    return;
  }
  b.clipboard = cp932;
}

bool GetSystemClipboardText(std::string& cp932) {
  BackendState& b = B();
  if (b.kind == BackendKind::Sdl) {
    if (!SDL_HasClipboardText()) return false;
    char* t = SDL_GetClipboardText();
    if (!t) return false;
    cp932 = Utf8ToCp932(t);
    SDL_free(t);
    return true;
  }
  cp932 = b.clipboard;
  return !b.clipboard.empty();
}

bool SystemClipboardTextChanged(std::string& cp932) {
  std::string now;
  if (!GetSystemClipboardText(now)) now.clear();
  BackendState& b = B();
  if (now == b.lastSeenClipboard) return false;
  b.lastSeenClipboard = now;
  cp932 = now;
  return true;
}

bool BackendWindowOrigin(POINT& origin) {
  BackendState& b = B();
  if (b.kind != BackendKind::Sdl || !b.window) return false;
  int x = 0, y = 0;
  SDL_GetWindowPosition(b.window, &x, &y);
  origin = POINT{x, y};
  return true;
}

bool ShowSystemMessageBox(const char* utf8Title, const char* utf8Text) {
  BackendState& b = B();
  if (b.kind != BackendKind::Sdl || !b.window) return false;
  // SDL's own handlers turn SIGTERM and SIGINT into a quit event, which no
  // one reads while the box waits (nor SDL's box, drawn in a child process
  // that has them too): they end the process again, as before SDL started.
  std::signal(SIGTERM, SIG_DFL);
  std::signal(SIGINT, SIG_DFL);
  return SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, utf8Title, utf8Text, b.window) == 0;
}

void SetShortestPressMs(std::uint32_t ms) { B().shortestPressMs = ms; }

namespace detail {

void BackendScreenChanged(const RECT&) { B().dirty = true; }

void BackendPresentChanges() {
  if (B().dirty) Present(true);
}

// A quick click (a tap, a click sent by another program) can bring its press
// and its release in one batch. The program follows a press by asking
// whether the button is still down, once the press has been dispatched and
// the input pumped again; had the release been taken by then, the answer
// would be no and the click lost. So a release comes no sooner than the
// shortest press after its press was taken: until then it is held back, with
// whatever came after it, and a wait ends when it is due.
//
// The release must then be seen before the next press, which by now may be
// waiting behind it (two quick strokes): taken together, the loop following
// the first press would find the button down again on its next look and run
// the two strokes into one. So once a release is taken, the pump stops, and
// the next few passes of the input (pumps and waits) take nothing; by then
// every loop has looked at the button, by its state or by what its window
// last saw, and ended (the program's loops pump at most four times between
// two looks: a drag's pointer poll, its pump and rest, the state query).
//
// That press then comes with the moves that waited behind it, and a loop
// that starts following a stroke where the pointer is when it first sees
// the button down would start it at the last of them and lose its
// beginning. So a pump that takes a press stops right after it: the program
// sees the button down with the pointer where it was pressed. The events
// that were waiting behind the press when it was taken are then handed over
// one a pass (a pump or a wait), in order, while the button is down, so that
// a loop that looks at the pointer between passes sees each move, the
// pointer at its place, and one that takes its window's held moves has them
// all. Only that backlog goes one a pass: it drains in as many passes as it
// had events, and what comes after it is taken all in one pump again.
namespace {

// Counts a pass of the input after a release; true while nothing is to be
// taken.
bool PassAfterRelease() {
  BackendState& b = B();
  if (b.passesAfterRelease <= 0) return false;
  --b.passesAfterRelease;
  return true;
}

bool IsPress(const SDL_Event& e) { return e.type == SDL_MOUSEBUTTONDOWN && ButtonFromSdl(e.button.button) != 0; }

// Counts an event taken from SDL's queue against the backlog of the last
// press; true when it was one of that backlog, so that its pass takes no
// more.
bool TookFromBacklog() {
  BackendState& b = B();
  if (b.backlog <= 0) return false;
  --b.backlog;
  return true;
}

// When a release of SDL button `button` is due.
Uint32 ReleaseDue(Uint8 button) {
  const BackendState& b = B();
  return b.pressTicks[button % 8] + b.shortestPressMs;
}

bool TakeHeldRelease() {
  BackendState& b = B();
  if (!b.releaseHeld) return true;
  if (static_cast<Sint32>(SDL_GetTicks() - ReleaseDue(b.heldRelease.button.button)) < 0) return false;
  b.releaseHeld = false;
  HandleEvent(b.heldRelease);
  return true;
}

// Handles an event taken from SDL's queue, or holds it back when it is a
// release that comes too soon after its press.
void TakeEvent(const SDL_Event& e) {
  BackendState& b = B();
  if (e.type == SDL_MOUSEBUTTONUP && ButtonFromSdl(e.button.button) != 0) {
    if (static_cast<Sint32>(SDL_GetTicks() - ReleaseDue(e.button.button)) < 0) {
      b.heldRelease = e;
      b.releaseHeld = true;
      return;
    }
  }
  HandleEvent(e);
}

}  // namespace

void BackendPump() {
  BackendState& b = B();
  TakeEndSignal();
  if (b.kind != BackendKind::Sdl) return;
  if (!PassAfterRelease()) {
    // SDL's queue is filled once a pump, then read an event at a time (not
    // by SDL_PollEvent, whose reading ends at a mark it puts behind what it
    // found: a pump that stopped early would meet that mark first next time
    // and take none of what came since).
    SDL_PumpEvents();
    SDL_Event e;
    while (TakeHeldRelease() && b.passesAfterRelease == 0 &&
           SDL_PeepEvents(&e, 1, SDL_GETEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) == 1) {
      const bool fromBacklog = TookFromBacklog();
      TakeEvent(e);
      if (fromBacklog || IsPress(e)) break;
    }
  }
  Present(false);
}

bool BackendWait(DWORD ms) {
  BackendState& b = B();
  TakeEndSignal();
  if (b.kind != BackendKind::Sdl) {
    // A headless run on the virtual clock with no script playing: nothing
    // can come but the end request, so the wait rests on the real clock as
    // well, and then moves the virtual clock on as any headless wait does.
    // The rest is one nanosleep, not resumed when interrupted: SIGTERM or
    // SIGINT taken by this thread meanwhile (their handlers are installed
    // without SA_RESTART) ends it at once; one taken by another thread is
    // seen when it ends, which for the forms layer's rests is a millisecond.
    // On the real clock the wait's sleep is rest enough.
    if (b.headlessRun && IsVirtualClock() && !ScriptRunning() && endSignalled == 0) {
      timespec rest{};
      rest.tv_sec = static_cast<time_t>(ms / 1000);
      rest.tv_nsec = static_cast<long>(ms % 1000) * 1000000L;
      ::nanosleep(&rest, nullptr);
    }
    TakeEndSignal();
    return false;
  }
  // Just after a release the wait takes nothing and ends at once: the
  // program is to look at the button before more input comes.
  if (PassAfterRelease()) return true;
  if (b.releaseHeld) {
    // What comes next is the held release: the wait ends when it is due.
    const Sint32 left = static_cast<Sint32>(ReleaseDue(b.heldRelease.button.button) - SDL_GetTicks());
    if (left > 0) SDL_Delay(std::min<Uint32>(static_cast<Uint32>(left), ms));
    return true;
  }
  SDL_Event e;
  if (SDL_WaitEventTimeout(&e, static_cast<int>(ms))) {
    TookFromBacklog();
    TakeEvent(e);
  }
  return true;
}

void BackendWarpPointer(int x, int y) {
  BackendState& b = B();
  if (b.kind == BackendKind::Sdl && b.window) SDL_WarpMouseInWindow(b.window, x, y);
}

void BackendShowCursor(bool show) {
  if (B().kind == BackendKind::Sdl) SDL_ShowCursor(show ? SDL_ENABLE : SDL_DISABLE);
}

void BackendCursorChanged(unsigned shape) {
  BackendState& b = B();
  if (b.kind != BackendKind::Sdl) return;
  SDL_SystemCursor id = SdlCursor(shape);
  auto it = b.cursors.find(static_cast<unsigned>(id));
  SDL_Cursor* c = nullptr;
  if (it == b.cursors.end()) {
    c = SDL_CreateSystemCursor(id);
    b.cursors[static_cast<unsigned>(id)] = c;
  } else {
    c = it->second;
  }
  if (c) SDL_SetCursor(c);
}

}  // namespace detail
}  // namespace vplat
