#pragma once
// Header only.
// Where the tests' own shown windows stand: on the right of the display, apart from each other
// and from the top left, where the dialog under test stands and the dialog tests click while
// these tests run (a window shown there would take their clicks).
constexpr int kTestWindowLeft = 640;
constexpr int kLibraryWindowTop = 0;      // 600 high
constexpr int kUpperPaneWindowTop = 620;  // 320 high
