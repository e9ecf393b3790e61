// The conferences as JSON: {"format": "torv-conferences", "version": 1, "conferences": [...]}.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "text/conference_text.h"

namespace text {

// Pretty-printed with two spaces, the keys in a fixed order, ending with a newline. The extras
// appear only where a conference has them: "lengthByte" (a number), "behindDescription" and
// "rest" (upper-case hex) and "flagBytes" (an object naming only the flags whose byte is odd).
std::string exportJson(const std::vector<ConferenceText>& conferences);

// Reads an export back, checking all of it: syntax (where nlohmann-json stops), the format
// and version, unknown, missing and repeated keys, types, ranges, hex, the numbering (exactly
// 1..N in any order) and whatever conferenceRecord refuses. A fault about a key gives the line
// and column of that key, or of the object it is missing from; its field reads like
// "conferences[3].security", counting the array's elements from 0. A "conferences" array of
// more than `mostConferences` elements is refused as soon as the one too many begins, with
// that fault alone, and so is a text of more values than an export of that many could hold
// (256 for each conference).
ParseResult parseConferencesJson(std::string_view text,
                                 std::size_t mostConferences = kAnyNumberOfConferences);

// As parseConferencesJson, without the checks that need the board the conferences change
// (TextChecks::FieldsAlone): the import's reading before it has the board, whose records
// recordsOnBoard then makes with the rest of the checks.
ParseResult readConferencesJson(std::string_view text,
                                std::size_t mostConferences = kAnyNumberOfConferences);

// Whether the text is JSON rather than CSV: its first byte that is not blank (after a UTF-8
// byte order mark) is '{'.
bool looksLikeJson(std::string_view text);

}  // namespace text
