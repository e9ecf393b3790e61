// The interactive conference editor: the command loop and the commands behind its keys.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "console/input_fields.h"
#include "console/kit.h"
#include "console/screen_clock.h"
#include "data/board/board_warnings.h"
#include "data/board/conference_files.h"
#include "data/board/message_files.h"
#include "data/board/node_files.h"
#include "data/board/record_toggles.h"
#include "data/platform/dos_result.h"
#include "data/platform/shared_access.h"
#include "data/safety/change_journal.h"
#include "data/safety/history_recorder.h"
#include "data/safety/structure_hold.h"
#include "data/safety/structure_transaction.h"

namespace editor {

// What the editor works with; all of it belongs to the program's session.
struct EditorParts {
  console::Kit& kit;
  console::InputFields& fields;
  console::ScreenClock& clock;
  data::ConferenceFiles& files;
  data::NodeFiles& nodes;
  data::BoardWarnings& warnings;
  data::SharedAccess& shared;
  data::MessageFiles& messages;
  // Lines for standard error once the terminal is given back: what the screens' own texts
  // leave out (why a backup could not be made).
  std::vector<std::string>& closingNotes;
  // Where the structural changes are written into the history; none, none are.
  data::HistoryRecorder* history = nullptr;
};

class Editor {
 public:
  explicit Editor(EditorParts parts) : parts_(parts) {}

  // Shows the conference at the current index and carries out menu keys
  // until Q or Esc.
  void commandLoop();
  // At the start: when an insert or delete was cut short, says which and offers to bring the
  // board back whole (as before it, or as after it, whichever the journal allows).
  void offerRecovery();

  // The field commands of the menu.
  void editSecurity();
  void editDescription();
  void editPurgeDays();
  void findConference();
  // Appends a conference with the new-conference defaults and the typed
  // description and security level.
  void addConference();
  // Puts a new conference in front of a chosen one, rebuilding QMMCONF.DAT
  // from its working copy, and offers to move the message-base files of the
  // conferences behind it up by one number.
  void insertConference();
  // Removes a conference after a confirmation, rebuilding QMMCONF.DAT from
  // its working copy, and offers to erase its message-base files and move
  // those of the conferences behind it down by one number.
  void deleteConference();

 private:
  // One entry of the menu: its key, whether the command changes the record on screen (it then
  // needs a record of the file that was read), and what it does; none ends the loop.
  struct MenuCommand {
    int key;
    bool changesRecord;
    void (Editor::*run)();
  };
  // Every command of the menu, in the menu's order.
  static std::span<const MenuCommand> menu();

  // The files of the board's home that a change of the conference areas writes: A only
  // QMMCONF.DAT, I and D its working copy too.
  enum class Writes { ConferenceFile, ConferenceFileAndCopy };

  // Brings the index back into the file: past the end to the first
  // conference, before the start to the last.
  void wrapIndex();

  // The numbering of the conferences as this editor last saw it (structure_stamp.h).
  // seeNumbering takes it as it is now and counts the conferences again; numberingSeen says
  // whether it is still the one seen.
  void seeNumbering();
  bool numberingSeen();
  // When another torv changed the numbering since: counts the conferences again, moves to the
  // conference that was on screen by its new number (the first when it is gone or cannot be
  // followed), takes the new numbering as seen, and says so on the prompt row; true then.
  bool followNumberingChange();
  // What this editor's own change of the numbering made it: the stamp it wrote, taken as seen.
  void noteOwnChange(data::StructureHold& hold, data::StructureEvent::Kind kind,
                     std::int32_t number = 0);
  // Waits for one of the menu's keys, upper-cased; other keys are dropped without a redraw.
  const MenuCommand& nextMenuCommand();

  void nextConference();
  void previousConference();
  void flip(data::Flag flag);
  void flipNetMail() { flip(data::Flag::NetMail); }
  void flipAccessEqual() { flip(data::Flag::AccessEqual); }
  void flipAllPublic() { flip(data::Flag::AllPublic); }
  void flipUserDeletion() { flip(data::Flag::UserDeletion); }
  void flipPackBackup() { flip(data::Flag::PackBackup); }

  // Whether the record on screen can be changed: it is a record of the file and it was read.
  // When not, a notice on the prompt row says why, and nothing changes.
  bool recordWritable();
  // The notice on the prompt row, with the refusal's tone, for two seconds or until a key.
  void refuseChange(std::string_view text);
  // Says so on the prompt row when a change of the record was not written.
  void reportUnsaved(data::DosResult written);
  // The number prompt of S and O, starting at value.
  console::NumberAnswer editNumberField(std::int16_t value, const char* prompt, std::int16_t min,
                                        std::int16_t max);

  // A warning popup over rows 15 to 17 for three seconds or until a key.
  void limitWarning(const char* text);
  void showWorking();
  // The structure lock that A, I and D hold for their whole run. When another torv holds it,
  // or it cannot be had, a popup says so and the hold given back is not held().
  data::StructureHold holdStructure();
  // How A, I and D begin: no caller on (the busy warning otherwise), then the structure lock,
  // held for the whole command so that a second torv neither makes its working copy from a
  // file that this one is rebuilding nor copies its own over this one's. Empty when either
  // refused; a popup has said why. Then a file that the change writes and that is there as a
  // symbolic link or anything but a regular file refuses it too.
  std::optional<data::StructureHold> beginStructureChange(Writes writes);
  // A popup and true when one of the files `writes` names is no regular file.
  bool refusedFileInTheWay(Writes writes);
  // showRefusal for a change of the conference areas that is not made, then the prompt row
  // cleared.
  void refuseStructure(std::string_view text);
  // Under the hold: a popup and true while the journal of an interrupted change is there.
  bool refusedWhileInterrupted();
  // Asks for a new record's description and security level, shows each on
  // the record screen and keeps them in the buffer; false when the operator
  // gave up at either prompt (an empty description or security 0).
  bool typeNewRecord(const char* descriptionPrompt, const char* securityPrompt);

  // Insert's and delete's number prompt, 0 to count: the conference to work at, 0 when the
  // operator gave none. The prompt row is left blank in 15 on 0.
  std::int16_t readConferenceNumber(const console::PromptStyle& look, const char* prompt,
                                    std::uint16_t count);
  // What insert and delete do once every question is answered, without reading a key: the
  // plan run by the data layer's transaction (structure_transaction.h), a refusal shown. True
  // when the message files were renamed; false when they were not to be, or the change was
  // refused before it began.
  bool changeStructure(data::StructureHold& hold, const data::StructurePlan& plan);
  // Shows the new record of an insert at the 0-based index and has the operator type its
  // description and security level; nothing when the operator gave up.
  std::optional<data::ConferenceRecord> typeInsertedRecord(std::int16_t index, std::uint16_t count);
  // The board as the data layer's insert and delete work on it: the files, the message
  // directory as QMNODE.DAT names it now, and the backups to keep (TORV_BACKUPS).
  data::StructureBoard structureBoard();
  // The look at the renames before anything changes: false, after a popup naming the first
  // file, when a file is in the way of one or is held open by another program.
  bool messageFilesClear(data::StructureChange change, std::int16_t number, std::uint16_t count);
  // The popup of a change that was refused, and what it leaves out for the closing notes.
  void showStructureRefusal(const data::StructureOutcome& outcome);
  // The rename question, starting at Yes; true to go on with the files.
  bool askRenameMessageFiles();

  EditorParts parts_;
  // Whether this turn's read of the record on screen failed: the buffer then holds the bytes of
  // the record shown before it.
  bool recordReadFailed_ = false;
  data::StructureStamp seenNumbering_;
};

}  // namespace editor
