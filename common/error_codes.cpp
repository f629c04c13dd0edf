#include "common/error_codes.h"

const char* ErrorMessage(int code) {
  static const char* const messages[] = {
      "Memory allocation failed",                                     // -1
      "Too may libraries",                                            // -2
      "Could not create 'Component Categories Manager'",              // -3
      "Could not create EnumClassesOfCategories",                     // -4
      "Could not retrieve control's filename [No InprocServer32?]",   // -5
      "Could not load library",                                       // -6
      "No Library Attributes",                                        // -7
      "Could not get GetTypeComp Interface",                          // -8
      "No Library Type Info",                                         // -9
      "No Library Type Kind",                                         // -10
      "Unknown error",                                                // -11
      "No Types in Library",                                          // -12
      "Unknown error",                                                // -13
      "No VARDESC",                                                   // -14
      "No FUNCDESC",                                                  // -15
  };
  if (code <= -1 && code >= -15) return messages[-code - 1];
  return "Unknown error";
}
