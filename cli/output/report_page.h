#pragma once
// Implemented in cli/output/report_page.cpp.
#include <optional>
#include <string>
#include <string_view>

#include "cli/saved/fleet.h"

// The fleet as one HTML page that needs nothing else: its style and script inline and allowed
// by their hashes alone, the table's data in the page, and with scripting off the head, the
// pictures, the problem lists and the rows that differ or have a problem in the HTML itself.
// None when the platform can't hash the script and style.
std::optional<std::string> ReportPage(const Fleet& fleet, const std::string& title);

// Text as HTML text or an attribute's value: the characters that mark up escaped, and controls
// that HTML has no place for as U+FFFD.
std::string HtmlText(std::string_view text);

// A JSON text as the content of a <script> element: <, >, &, U+2028 and U+2029 as \u escapes,
// so that no text of it ends the element or reads as markup.
std::string ScriptJson(std::string json);

// A Content-Security-Policy source that allows exactly this inline text: 'sha256-BASE64'.
std::optional<std::string> HashSource(std::string_view text);
