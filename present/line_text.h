#pragma once
// Defined in present/tree_steps.cpp.
#include <cstddef>

#include "common/fixed_buffer.h"

// The buffer in which tree lines (and the probed interface's line) are composed.
constexpr size_t LINE_TEXT_SIZE = 512;
extern FixedBuffer<char, LINE_TEXT_SIZE> lineText;
