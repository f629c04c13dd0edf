#pragma once
// Header only. Early return of a failed HRESULT, for code that makes many platform calls in a row.
#include <windows.h>

#define RETURN_IF_FAILED(expr)   \
  do {                           \
    HRESULT hr_ = (expr);        \
    if (FAILED(hr_)) return hr_; \
  } while (0)
