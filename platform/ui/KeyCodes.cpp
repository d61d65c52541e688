#include "ui/KeyCodes.h"

#include <array>
#include <utility>

namespace platform::ui {
namespace {

struct Entry {
    int qtKey;
    int code;
};

// Main block (letters, digits, punctuation, editing and function keys).
constexpr std::array kMainKeys{
    Entry{Qt::Key_A, 0},          Entry{Qt::Key_S, 1},          Entry{Qt::Key_D, 2},
    Entry{Qt::Key_F, 3},          Entry{Qt::Key_H, 4},          Entry{Qt::Key_G, 5},
    Entry{Qt::Key_Z, 6},          Entry{Qt::Key_X, 7},          Entry{Qt::Key_C, 8},
    Entry{Qt::Key_V, 9},          Entry{Qt::Key_B, 11},         Entry{Qt::Key_Q, 12},
    Entry{Qt::Key_W, 13},         Entry{Qt::Key_E, 14},         Entry{Qt::Key_R, 15},
    Entry{Qt::Key_Y, 16},         Entry{Qt::Key_T, 17},         Entry{Qt::Key_1, 18},
    Entry{Qt::Key_2, 19},         Entry{Qt::Key_3, 20},         Entry{Qt::Key_4, 21},
    Entry{Qt::Key_6, 22},         Entry{Qt::Key_5, 23},         Entry{Qt::Key_Equal, 24},
    Entry{Qt::Key_9, 25},         Entry{Qt::Key_7, 26},         Entry{Qt::Key_Minus, 27},
    Entry{Qt::Key_8, 28},         Entry{Qt::Key_0, 29},         Entry{Qt::Key_BracketRight, 30},
    Entry{Qt::Key_O, 31},         Entry{Qt::Key_U, 32},         Entry{Qt::Key_BracketLeft, 33},
    Entry{Qt::Key_I, 34},         Entry{Qt::Key_P, 35},         Entry{Qt::Key_Return, 36},
    Entry{Qt::Key_L, 37},         Entry{Qt::Key_J, 38},         Entry{Qt::Key_Apostrophe, 39},
    Entry{Qt::Key_K, 40},         Entry{Qt::Key_Semicolon, 41}, Entry{Qt::Key_Backslash, 42},
    Entry{Qt::Key_Comma, 43},     Entry{Qt::Key_Slash, 44},     Entry{Qt::Key_N, 45},
    Entry{Qt::Key_M, 46},         Entry{Qt::Key_Period, 47},    Entry{Qt::Key_Tab, 48},
    Entry{Qt::Key_Backtab, 48},   Entry{Qt::Key_Space, 49},     Entry{Qt::Key_QuoteLeft, 50},
    Entry{Qt::Key_Backspace, 51}, Entry{Qt::Key_Escape, 53},    Entry{Qt::Key_Enter, 76},
    Entry{Qt::Key_F5, 96},        Entry{Qt::Key_F6, 97},        Entry{Qt::Key_F7, 98},
    Entry{Qt::Key_F3, 99},        Entry{Qt::Key_F8, 100},       Entry{Qt::Key_F9, 101},
    Entry{Qt::Key_F11, 103},      Entry{Qt::Key_F13, 105},      Entry{Qt::Key_F14, 107},
    Entry{Qt::Key_F10, 109},      Entry{Qt::Key_F12, 111},      Entry{Qt::Key_F15, 113},
    Entry{Qt::Key_Help, 114},     Entry{Qt::Key_Insert, 114},   Entry{Qt::Key_Home, 115},
    Entry{Qt::Key_PageUp, 116},   Entry{Qt::Key_Delete, 117},   Entry{Qt::Key_F4, 118},
    Entry{Qt::Key_End, 119},      Entry{Qt::Key_F2, 120},       Entry{Qt::Key_PageDown, 121},
    Entry{Qt::Key_F1, 122},       Entry{Qt::Key_Left, 123},     Entry{Qt::Key_Right, 124},
    Entry{Qt::Key_Down, 125},     Entry{Qt::Key_Up, 126},
};

// Numeric pad.
constexpr std::array kPadKeys{
    Entry{Qt::Key_Period, 65}, Entry{Qt::Key_Comma, 65},   Entry{Qt::Key_Asterisk, 67}, Entry{Qt::Key_Plus, 69},
    Entry{Qt::Key_Clear, 71},  Entry{Qt::Key_NumLock, 71}, Entry{Qt::Key_Slash, 75},    Entry{Qt::Key_Enter, 76},
    Entry{Qt::Key_Return, 76}, Entry{Qt::Key_Minus, 78},   Entry{Qt::Key_Equal, 81},    Entry{Qt::Key_0, 82},
    Entry{Qt::Key_1, 83},      Entry{Qt::Key_2, 84},       Entry{Qt::Key_3, 85},        Entry{Qt::Key_4, 86},
    Entry{Qt::Key_5, 87},      Entry{Qt::Key_6, 88},       Entry{Qt::Key_7, 89},        Entry{Qt::Key_8, 91},
    Entry{Qt::Key_9, 92},
};

template <typename Table>
int lookUp(const Table& table, int qtKey) {
    for (const Entry& e : table) {
        if (e.qtKey == qtKey) {
            return e.code;
        }
    }
    return KeyCode::kUnknown;
}

}  // namespace

int KeyCodes::fromQtKey(int qtKey, bool keypad) {
    if (keypad) {
        const int code = lookUp(kPadKeys, qtKey);
        if (code != KeyCode::kUnknown) {
            return code;
        }
    }
    return lookUp(kMainKeys, qtKey);
}

int KeyCodes::fromQt(const QKeyEvent& event) {
    return fromQtKey(event.key(), event.modifiers().testFlag(Qt::KeypadModifier));
}

std::uint64_t KeyCodes::modifiersFromQt(Qt::KeyboardModifiers mods) {
    std::uint64_t flags = 0;
    if (mods.testFlag(Qt::ShiftModifier)) flags |= KeyModifier::kShift;
    if (mods.testFlag(Qt::ControlModifier)) flags |= KeyModifier::kCommand;
    if (mods.testFlag(Qt::MetaModifier)) flags |= KeyModifier::kControl;
    if (mods.testFlag(Qt::AltModifier)) flags |= KeyModifier::kOption;
    if (mods.testFlag(Qt::KeypadModifier)) flags |= KeyModifier::kNumericPad;
    return flags;
}

std::uint64_t KeyCodes::modifiersFromQt(const QKeyEvent& event) { return modifiersFromQt(event.modifiers()); }

}  // namespace platform::ui
