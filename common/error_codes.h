#pragma once
// Implemented in common/error_codes.cpp.
#include <optional>
#include <string>

// The dialog's results of operations that can fail: 0 (ERR_NONE) or a count on success, one of
// these on failure. The dialog's coclass reader may also pass the platform's own negative
// HRESULT through as a code (see PlatformFailure); such a value lies below the named codes and
// has no message of its own. The console and the full reader carry an Outcome instead.
enum [[nodiscard]] ErrorCode : int {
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
  // Not the dialog's: an Outcome's code for a platform call's failure that no code above names
  // (a dialog reader's HRESULT passed through). Like such a value, it has no message.
  ERR_PLATFORM = -16,
};

// A failed platform call's HRESULT, carried unchanged in the error channel.
constexpr ErrorCode PlatformFailure(long hr) { return static_cast<ErrorCode>(hr); }

// The text the error box shows for a code; "Unknown error" for any value without one.
const char* ErrorMessage(int code);

// A platform's HRESULT as the console and the reports write it: "0x80029C4A".
std::string PlatformCodeText(long hr);

// What an operation outside the dialog's readers gives back: the program's code (ERR_NONE on
// success) and, where a platform call's failure passed through, that call's HRESULT beside it.
class [[nodiscard]] Outcome {
 public:
  constexpr Outcome(ErrorCode code = ERR_NONE) : code_(code) {}
  constexpr Outcome(ErrorCode code, long platformCode) : code_(code), platformCode_(platformCode) {}

  // A dialog reader's result: one of the program's codes, or the platform's HRESULT that such
  // a reader passes up in the same integer (ERR_PLATFORM, with that HRESULT). A count is success.
  static constexpr Outcome FromDialogResult(int result) {
    if (result >= ERR_NONE) return ERR_NONE;
    if (result < ERR_NO_FUNCDESC) return {ERR_PLATFORM, result};
    return static_cast<ErrorCode>(result);
  }

  constexpr bool Failed() const { return code_ < ERR_NONE; }
  constexpr ErrorCode Code() const { return code_; }
  constexpr std::optional<long> PlatformCode() const { return platformCode_; }
  // The error box's message for the code.
  const char* Message() const { return ErrorMessage(code_); }
  // The message, then the platform's HRESULT when one passed through: "Unknown error (0x8002802B)".
  std::string Text() const;

  friend constexpr bool operator==(const Outcome&, const Outcome&) = default;

 private:
  ErrorCode code_;
  std::optional<long> platformCode_;
};
