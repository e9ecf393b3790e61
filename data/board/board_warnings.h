// The warnings that data operations put on the screen. The data layer never draws: the
// editor implements this interface with the screen kit.
#pragma once

#include <string>

namespace data {

class BoardWarnings {
 public:
  virtual ~BoardWarnings() = default;

  // A node has a caller on, so the conference areas cannot be added to, inserted into or
  // deleted from. Returns once the warning has been shown and taken down again.
  virtual void busyWarning() = 0;

  // A message-base file is missing and is skipped. `row` is the screen row of the warning (8
  // for a .DAT file, 9 .IDX, 10 .LMR, 11 .PTR) and `text` the whole warning: "Can not find ",
  // the message directory, a backslash, the file's name and "!!". On the screen: for row 8
  // only, rows 6 to 25 are first cleared to blanks in 15 on 0; the text goes at column 1 of the
  // row in 12 on 8, then come the two tones and a pause of 2 seconds that a key cuts short
  // (the key is used up). Returns when the pause is over. The default shows nothing.
  virtual void missingMessageFileWarning(int /*row*/, const std::string& /*text*/) {}
};

}  // namespace data
