// The warnings that data operations put on the screen. The data library never draws: the
// editor implements this interface with the screen kit.
#pragma once

namespace data {

class BoardWarnings {
 public:
  virtual ~BoardWarnings() = default;

  // A node has a caller on, so the conference areas cannot be added to, inserted into or
  // deleted from. Returns once the warning has been shown and taken down again.
  virtual void busyWarning() = 0;
};

}  // namespace data
