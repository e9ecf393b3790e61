// I and D: the questions of a conference put in front of a chosen one, or of a chosen one
// removed, and then the change itself, handed to the data layer's transaction as one plan.
#include <optional>
#include <string>

#include "console/end_signals_held.h"
#include "console/key_codes.h"
#include "console/tones.h"
#include "data/board/new_record.h"
#include "data/platform/program_stop.h"
#include "editor/editor.h"
#include "editor/editor_layout.h"
#include "editor/prompt_styles.h"
#include "editor/record_screen.h"

namespace editor {

void Editor::insertConference() {
  console::Kit& kit = parts_.kit;
  data::ConferenceFiles& files = parts_.files;
  const std::uint16_t count = files.conferenceCount;
  showWorking();
  std::optional<data::StructureHold> hold = beginStructureChange(Writes::ConferenceFileAndCopy);
  if (!hold) {
    return;
  }
  if (count >= kConferenceLimit) {
    limitWarning("You Can Not Add More File Areas!");
    return;
  }
  const std::int16_t position =
      readConferenceNumber(kInsertPositionStyle, "Insert Before Which Area? ", count);
  showWorking();
  if (position == 0 || !messageFilesClear(data::StructureChange::Insert, position, count)) {
    return;
  }
  files.currentIndex = 0;
  // Every question comes before the board changes: the nodes never run on a file cut short
  // while the operator thinks, and giving up or being cut off at any of them leaves the board
  // as it was. On an empty file any position lies past the end, where no record is put in.
  const auto chosen = static_cast<std::int16_t>(position - 1);
  std::optional<data::ConferenceRecord> inserted;
  if (chosen < static_cast<std::int32_t>(count)) {
    inserted = typeInsertedRecord(chosen, count);
    if (!inserted) {
      return;
    }
  }
  const bool renames = askRenameMessageFiles();
  if (!changeStructure(*hold,
                       {data::StructureChange::Insert, position, count, inserted, renames})) {
    return;  // the first conference is shown, as when nothing was renamed
  }
  files.currentIndex = static_cast<std::int16_t>(position - 1);
  // What the screen shows until the next turn reads the conference again.
  static_cast<void>(files.readConference(files.currentIndex));
  drawRecordScreen(kit, files.current, files.currentIndex, files.conferenceCount);
}

void Editor::deleteConference() {
  console::Kit& kit = parts_.kit;
  console::InputFields& fields = parts_.fields;
  data::ConferenceFiles& files = parts_.files;
  const std::uint16_t count = files.conferenceCount;
  showWorking();
  std::optional<data::StructureHold> hold = beginStructureChange(Writes::ConferenceFileAndCopy);
  if (!hold) {
    return;
  }
  const std::int16_t number =
      readConferenceNumber(kDeleteNumberStyle, "Conference to Delete? ", count);
  // With no conferences the field has no upper limit; there is no record to
  // remove, and going on would erase the message files of the typed number.
  if (number == 0 || count == 0) {
    return;
  }

  showWorking();
  files.currentIndex = static_cast<std::int16_t>(number - 1);
  static_cast<void>(files.readConference(files.currentIndex));
  drawRecordScreen(kit, files.current, files.currentIndex, files.conferenceCount);

  kit.clearRow(kPromptRow, kPromptClearColour);
  console::twoToneBeep(kit);
  console::twoToneBeep(kit);
  kit.clearRow(kMenuTitleRow, {15, 0});
  // Keys typed ahead (D, the number, Enter, y in one breath) must not answer the question
  // before the conference it is about is on the screen.
  kit.discardTypedKeys();
  const console::YesNoAnswer confirmed =
      fields.readYesNo(kQuestionStyle, 30, kPromptRow, "DELETE THIS CONFERENCE? ", 0xCE, false);
  kit.clearBlock({1, 15, 80, 17}, {15, 0});
  if (!confirmed.yes || confirmed.end.key == console::key::kEsc) {
    return;
  }

  showWorking();
  if (!messageFilesClear(data::StructureChange::Delete, number, count)) {
    return;
  }
  // The last question before anything changes.
  const bool renames = askRenameMessageFiles();
  static_cast<void>(changeStructure(
      *hold, {data::StructureChange::Delete, number, count, std::nullopt, renames}));
}

bool Editor::changeStructure(data::StructureHold& hold, const data::StructurePlan& plan) {
  // From here to the end no key is read, and an end signal waits until the board is whole.
  const console::EndSignalsHeld held;
  showWorking();
  data::StructureTransaction change(structureBoard(), hold);
  const data::StructureOutcome outcome = change.run(plan);
  if (outcome.numbering) {
    seenNumbering_ = *outcome.numbering;
  }
  if (outcome.refused()) {
    showStructureRefusal(outcome);
  }
  return outcome.renamed;
}

std::int16_t Editor::readConferenceNumber(const console::PromptStyle& look, const char* prompt,
                                          std::uint16_t count) {
  console::Kit& kit = parts_.kit;
  kit.clearRow(kPromptRow, kPromptClearColour);
  const std::int16_t number = parts_.fields
                                  .readNumber(look, 1, kPromptRow, kNumberWidth, prompt, 0, 0, 0,
                                              static_cast<std::int16_t>(count))
                                  .value;
  kit.clearRow(kPromptRow, {15, 0});
  return number;
}

std::optional<data::ConferenceRecord> Editor::typeInsertedRecord(std::int16_t index,
                                                                 std::uint16_t count) {
  console::Kit& kit = parts_.kit;
  data::ConferenceFiles& files = parts_.files;
  // The bytes the program does not interpret come from the record in front of the new one, as
  // the copy of the records before it would have left them in the buffer; in front of the
  // first conference, from the record on screen. The working copy is made only once every
  // question is answered, so they are read from QMMCONF.DAT, whose bytes it copies.
  if (index > 0 &&
      files.readConference(static_cast<std::int16_t>(index - 1)) != data::DosResult::Ok) {
    throw data::ProgramStop::fatal(data::Fatal::ReadingConferences);
  }
  data::setNewRecordDefaults(files.current);
  drawRecordScreen(kit, files.current, files.currentIndex, files.conferenceCount);
  kit.clearRow(kTitleRow, kTitleColour);
  kit.putCentred(kTitleRow, kTitleColour,
                 "MESSAGE SYSTEM RECORD NUMBER " + std::to_string(index + 1) + " of " +
                     std::to_string(count + 1));

  if (!typeNewRecord("Description for New Area? ", "Security Level for New Conference? ")) {
    return std::nullopt;
  }
  showWorking();
  return files.current;
}

bool Editor::askRenameMessageFiles() {
  console::Kit& kit = parts_.kit;
  kit.clearRow(kMenuTitleRow, {15, 0});
  // The answer must come from a key pressed once the question shows.
  kit.discardTypedKeys();
  const console::YesNoAnswer rename = parts_.fields.readYesNo(
      kQuestionStyle, 25, kPromptRow, "Rename associated message files? ", 2, true);
  kit.clearBlock({1, 15, 80, 17}, {15, 0});
  return rename.yes && rename.end.key != console::key::kEsc;
}

}  // namespace editor
