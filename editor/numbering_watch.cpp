// Following another torv's change of the conferences' numbering: the stamp this editor saw,
// the look at it before every command, and the move to the same conference by its new number.
#include <string>

#include "data/safety/structure_stamp.h"
#include "editor/editor.h"

namespace editor {

void Editor::seeNumbering() {
  // The stamp first: a change between the two is then seen at the next look.
  seenNumbering_ = data::readStructureHistory(parts_.shared.layer()).stamp;
  parts_.files.countConferences(data::ShareMode::ReadDenyWrite);
}

bool Editor::numberingSeen() {
  return data::stillCurrent(seenNumbering_, data::readStructureHistory(parts_.shared.layer()));
}

bool Editor::followNumberingChange() {
  const data::StructureHistory now = data::readStructureHistory(parts_.shared.layer());
  if (data::stillCurrent(seenNumbering_, now)) {
    return false;
  }
  data::ConferenceFiles& files = parts_.files;
  const std::int32_t followed =
      data::followIndex(seenNumbering_, files.currentIndex, now).value_or(0);
  seenNumbering_ = now.stamp;
  files.countConferences(data::ShareMode::ReadDenyWrite);
  files.currentIndex = static_cast<std::int16_t>(
      followed < static_cast<std::int32_t>(files.conferenceCount) ? followed : 0);
  refuseChange("The Conference Areas Were Changed By Another torv!");
  return true;
}

void Editor::noteOwnChange(data::StructureHold& hold, data::StructureEvent::Kind kind,
                           std::int32_t number) {
  // A stamp that could not be written leaves others to find the stamp unreadable, which they
  // take as a change; this editor then sees it as it is.
  const std::optional<data::StructureStamp> written = hold.recordChange(kind, number);
  seenNumbering_ = written ? *written : data::readStructureHistory(parts_.shared.layer()).stamp;
}

}  // namespace editor
