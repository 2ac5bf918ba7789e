// The words of the recording reader's messages: texts as a message shows them, what a JSON syntax
// error means, and where a text cut short or a string left open went wrong.
#pragma once

#include <simdjson.h>

#include <span>
#include <string>
#include <string_view>

namespace velto::recording {

// Text from the recording as a message shows it: on one line, and cut after about 40 bytes.
std::string Printable(std::string_view Text);
// Printable text in double quotes.
std::string Quoted(std::string_view Text);
// "a", "b" or "c", with Last ("or", "and") before the last name.
std::string ListOf(std::span<const std::string_view> Names, std::string_view Last);

// A JSON type as a message names it: "an array", "a number", "true or false", ...
std::string_view TypeName(simdjson::ondemand::json_type Type);
// What a syntax error of the JSON means.
std::string JsonProblem(simdjson::error_code Error);

// Whether Text ends with an object or array still open, as a recording cut short does.
bool EndsOpen(std::string_view Text);
// Where the string starts that a text leaves open: the first one that runs into a line end (JSON
// strings hold none), or the last one opened; null when every string is closed.
const char* UnclosedStringAt(std::string_view Text);
// The place of the first character that is not white space, for messages about the root.
const char* FirstToken(std::string_view Text);

// The UTF-8 byte order mark, skipped at the start of a recording.
constexpr std::string_view Bom = "\xEF\xBB\xBF";

}  // namespace velto::recording
