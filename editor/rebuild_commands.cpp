// I and D: a conference put in front of a chosen one, or a chosen one removed, by rebuilding
// QMMCONF.DAT from its working copy; then, when the operator says so, the message-base files
// of the conferences behind it renamed so that they follow their conferences.
#include <optional>
#include <string>

#include "console/end_signals_held.h"
#include "console/key_codes.h"
#include "console/tones.h"
#include "data/data_copy.h"
#include "data/file_kept_closed.h"
#include "data/new_record.h"
#include "data/program_stop.h"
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
  if (position == 0 || !messageFilesClear(Rebuild::Insert, position, count)) {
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
  if (!changeStructure(*hold, Rebuild::Insert, position, count, inserted, renames)) {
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
  if (!messageFilesClear(Rebuild::Delete, number, count)) {
    return;
  }
  // The last question before anything changes.
  const bool renames = askRenameMessageFiles();
  static_cast<void>(changeStructure(*hold, Rebuild::Delete, number, count, std::nullopt, renames));
}

bool Editor::changeStructure(data::StructureHold& hold, Rebuild rebuild, std::int16_t position,
                             std::uint16_t count,
                             const std::optional<data::ConferenceRecord>& inserted, bool renames) {
  // From here to the end no key is read, and an end signal waits until the board is whole.
  const console::EndSignalsHeld held;
  showWorking();
  if (!rebuildConferenceFile(hold, rebuild, position, count, inserted, renames)) {
    return false;
  }
  if (!renames) {
    endChangeJournal();
    return false;
  }
  moveMessageFilesAfter(hold, rebuild, position, count);
  return true;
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

bool Editor::rebuildConferenceFile(data::StructureHold& hold, Rebuild rebuild,
                                   std::int16_t position, std::uint16_t count,
                                   const std::optional<data::ConferenceRecord>& inserted,
                                   bool renames) {
  data::ConferenceFiles& files = parts_.files;
  data::SharedAccess& shared = parts_.shared;
  files.currentIndex = 0;
  const auto chosen = static_cast<std::int16_t>(position - 1);
  // The nodes are kept out from the copy on: a record they wrote after it would be lost with
  // the rebuild.
  const data::FileKeptClosed keptClosed(shared, "QMMCONF.DAT");
  if (!keepBackup()) {
    return false;
  }
  makeWorkingCopy();
  if (!startChangeJournal(rebuild, position, count, renames)) {
    return false;
  }
  // Every other torv that writes a record looks at the stamp under its own open of
  // QMMCONF.DAT, which the kept-closed open keeps out until the rebuild is done: it sees this
  // change before it could write into a renumbered file.
  if (rebuild == Rebuild::Delete) {
    noteOwnChange(hold, data::StructureEvent::Kind::Delete, position);
  } else if (inserted) {
    noteOwnChange(hold, data::StructureEvent::Kind::Insert, position);
  }
  // The opens wait for the nodes; what they give is not looked at, as the create and the
  // record accesses that follow report whatever goes wrong.
  if (rebuild == Rebuild::Insert) {
    static_cast<void>(shared.openShared(data::FileKind::Conference, data::ShareMode::WriteDenyAll));
    recreateConferenceFile();
  } else {
    // The working copy is held denying writes until its first read opens it afresh.
    static_cast<void>(
        shared.openShared(data::FileKind::WorkingCopy, data::ShareMode::ReadDenyWrite));
    static_cast<void>(shared.openShared(data::FileKind::Conference, data::ShareMode::Compatible));
    recreateConferenceFile();
    static_cast<void>(shared.openShared(data::FileKind::Conference, data::ShareMode::WriteDenyAll));
  }
  std::int16_t written = 0;  // records of the new file so far
  for (std::int16_t old = 0; old < static_cast<std::int32_t>(count); ++old) {
    if (old == chosen) {
      if (rebuild == Rebuild::Delete) {
        continue;  // the deleted conference is left out
      }
      files.current = *inserted;
      checkRebuiltRecord(files.writeConference(written));
      ++written;
    }
    copyBackRecord(old, written);
    ++written;
  }
  finishRebuild();
  commitRebuiltFile();
  return true;
}

void Editor::moveMessageFilesAfter(data::StructureHold& hold, Rebuild rebuild,
                                   std::int16_t position, std::uint16_t count) {
  data::MessageFiles& messages = parts_.messages;
  showWorking();
  markRenamesBegun(rebuild, position, count);
  if (messages.enterMessagePath() != data::DosResult::Ok) {
    // A delete puts the conference file back, so that every conference keeps its number and
    // with it its own message files; an insert keeps the record the operator typed in.
    if (rebuild == Rebuild::Delete) {
      putBackConferenceFile(hold, position, count);
    } else {
      endChangeJournal();
    }
    throw data::ProgramStop::fatal(data::Fatal::DataFileNotFound)
        .withDetail(messages.enterFailureDetail());
  }
  if (rebuild == Rebuild::Insert) {
    // From the last conference down, so that no rename lands on a file that has not moved yet.
    for (std::int32_t conference = count; conference >= position; --conference) {
      messages.moveMessageFiles(static_cast<std::int16_t>(conference),
                                static_cast<std::int16_t>(conference + 1));
    }
  } else {
    messages.eraseMessageFiles(position);
    // Upward, each into the number just freed.
    for (std::int32_t conference = position; conference <= count - 1; ++conference) {
      messages.moveMessageFiles(static_cast<std::int16_t>(conference + 1),
                                static_cast<std::int16_t>(conference));
    }
  }
  // The new names must be on the disk before the journal that would redo them goes.
  const bool named = parts_.shared.layer().commitDirectory(".") == data::DosResult::Ok;
  if (messages.leaveMessagePath() != data::DosResult::Ok) {
    throw data::ProgramStop::fatal(data::Fatal::DataFileNotFound)
        .withDetail(messages.leaveFailureDetail());
  }
  if (named) {
    endChangeJournal();
  }
  parts_.files.countConferences(data::ShareMode::ReadDenyWrite);
}

void Editor::makeWorkingCopy() {
  data::SharedAccess& shared = parts_.shared;
  shared.bind(data::FileKind::WorkingCopy, "QMMCONF.$$$");
  // A missing working copy is no error here.
  static_cast<void>(shared.openShared(data::FileKind::WorkingCopy, data::ShareMode::Compatible));
  if (data::copyDataFile(shared, "QMMCONF.DAT", "QMMCONF.$$$") != data::CopyOk) {
    throw data::ProgramStop::fatal(data::Fatal::BackupFile);
  }
}

void Editor::recreateConferenceFile() {
  if (parts_.shared.file(data::FileKind::Conference).create() != data::DosResult::Ok) {
    throw data::ProgramStop::fatal(data::Fatal::WritingConferences);
  }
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

void Editor::copyBackRecord(std::int16_t from, std::int16_t to) {
  data::ConferenceFiles& files = parts_.files;
  if (files.readWorkingCopy(from) != data::DosResult::Ok) {
    throw data::ProgramStop::fatal(data::Fatal::ReadingWorkingCopy);
  }
  checkRebuiltRecord(files.writeConference(to));
}

void Editor::checkRebuiltRecord(data::DosResult written) {
  if (written != data::DosResult::Ok) {
    throw data::ProgramStop::fatal(data::Fatal::WritingConferences);
  }
}

void Editor::finishRebuild() {
  parts_.shared.closeShared(data::FileKind::WorkingCopy);
  parts_.shared.closeShared(data::FileKind::Conference);
  parts_.files.countConferences(data::ShareMode::ReadDenyWrite);
  // The count leaves the file open denying writes, and the rename question comes next: a node
  // that writes a conference record while the operator reads it would wait past its ten
  // seconds. The next access opens the file afresh anyway.
  parts_.shared.closeShared(data::FileKind::Conference);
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
