#pragma once
// Implemented in common/error_codes.cpp.

// Results of operations that can fail: 0 (ERR_NONE) or a count on success, one of these on
// failure. A reader may also pass the platform's own negative HRESULT through as a code (see
// PlatformFailure); such a value lies below the named codes and has no message of its own.
enum ErrorCode : int {
  ERR_NONE = 0,
  ERR_NO_MEMORY = -1,
  ERR_TOO_MANY_LIBRARIES = -2,
  ERR_NO_CATEGORY_MANAGER = -3,
  ERR_NO_CLASS_ENUM = -4,
  ERR_NO_SERVER_FILE = -5,
  ERR_LOAD_LIBRARY = -6,
  ERR_NO_LIB_ATTR = -7,
  ERR_NO_TYPE_COMP = -8,
  ERR_NO_TYPE_INFO = -9,
  ERR_NO_TYPE_KIND = -10,
  ERR_NO_TYPES = -12,
  ERR_NO_VARDESC = -14,
  ERR_NO_FUNCDESC = -15,
};

// A failed platform call's HRESULT, carried unchanged in the error channel.
constexpr ErrorCode PlatformFailure(long hr) { return static_cast<ErrorCode>(hr); }

// The text the error box shows for a code; "Unknown error" for any value without one.
const char* ErrorMessage(int code);
