// The conferences as CSV (RFC 4180): a header row, then one row per conference.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "text/conference_text.h"

namespace text {

// number,description,security,purge_age,net_mail,access_equal,all_public,user_deletion,
// pack_backup,extra; flags as 0 and 1, rows ending in CR LF. A field is quoted only when it
// holds a comma, a quote, a line end, or starts or ends with a blank (which some readers trim).
// `extra` carries all of a conference's extras in one field, empty for a well-formed record:
// items joined by ';', each a letter and upper-case hex: "L2A" the length byte, "B00FF" the
// bytes behind the description, "R..." the bytes from offset 50, "F1=02" a flag byte
// (1 Net-Mail, 2 Access-Equal, 3 All-Public, 4 User-Deletion, 5 Pack-Backup).
std::string exportCsv(const std::vector<ConferenceText>& conferences);

// Reads an export back, checking all of it, with the same checks as parseConferencesJson. The
// header names the columns, in any order, each of them once; a column it does not know, one
// it names twice or one it lacks is a fault of line 1 that names the column, and no row is read.
// Rows may end in CR LF or LF alone; blank lines are skipped. A fault gives the line of its
// row, column 0, and the column's name as its field; a syntax error (a stray quote) gives the
// line and column of the byte where reading stopped. More than `mostConferences` rows after the
// header are refused as soon as the one too many is read, and so is a field longer than any
// export writes, each with that fault alone.
ParseResult parseConferencesCsv(std::string_view text,
                                std::size_t mostConferences = kAnyNumberOfConferences);

// As parseConferencesCsv, without the checks that need the board the conferences change
// (TextChecks::FieldsAlone): the import's reading before it has the board, whose records
// recordsOnBoard then makes with the rest of the checks.
ParseResult readConferencesCsv(std::string_view text,
                               std::size_t mostConferences = kAnyNumberOfConferences);

}  // namespace text
