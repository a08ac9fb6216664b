#pragma once
// ScreenLayout: how the windows of a multi-screen set-up are arranged: four
// screens, each with up to four rows of up to four window cells, and four
// window records that receive their pixel rectangle, viewport fractions and
// name from that arrangement, followed by set-up values that other modules
// read (memory_blocks, screen_value, puppet_flag).
//
// Life: ScreenLayoutNew allocates the record with its defaults and computes
// it; ScreenLayoutFree releases it. Pixel values and indices are signed 16
// bits; -1 means "not given" (index: no window).
#include <cstdint>

constexpr int SCREEN_COUNT = 4;
constexpr int SCREEN_ROWS = 4;
constexpr int SCREEN_CELLS = 4;
constexpr int SCREEN_WINDOWS = 4;

struct ScreenWindow {
    uint16_t in_use;
    uint16_t mode[2];
    int16_t width, height, x, y;
    float angle; // 90
    float scale; // 1
    char name[80];
    float x0, x1, y0, y1; // viewport fractions
    float weight;          // 1
};

struct ScreenCell {
    float x0, x1, y0, y1; // fractions within the row; -1 = not given
    float weight;          // 1
    uint16_t mode[2];
    int16_t width, height, x, y;
};

struct ScreenRow {
    uint16_t in_use;
    int16_t width, height, x, y;
    float angle; // 90
    float scale; // 1
    int16_t window[SCREEN_CELLS]; // window index of each cell, -1 = none
    ScreenCell cells[SCREEN_CELLS];
};

struct ScreenBlock {
    uint16_t in_use;
    uint16_t number; // 0 to 3, 5 for the spare block
    int32_t word;    // -1
    int32_t all;     // 1 when the layout spans all screens
    int16_t windows[SCREEN_WINDOWS]; // windows shown on this screen, -1 = none
    char name[80];
    ScreenRow rows[SCREEN_ROWS];
};

struct ScreenLayout {
    ScreenWindow windows[SCREEN_WINDOWS];
    ScreenBlock screens[SCREEN_COUNT];
    ScreenBlock spare_block;
    int32_t setting_a;   // -1
    float rate;          // 100 / 3
    int32_t setting_b;   // -1
    int32_t puppet_flag; // non-zero: the puppet device switches a mode on
    int32_t setting_c;   // -1
    int32_t setting_d;   // -1
    int32_t screen_value; // taken by the installation link and the MIDI device
    int32_t setting_e;   // -1
    float values[4];     // 5, 0.21, 0.1, 1000
    uint16_t halves[2];
    uint16_t all_screens;
    uint16_t half_one;   // 1
    int32_t words[3];
    int32_t memory_blocks; // memory-block count of the state record when positive
};

ScreenLayout* ScreenLayoutNew();
ScreenLayout* ScreenLayoutCompute(ScreenLayout* layout);
void ScreenLayoutFree(ScreenLayout* layout);
